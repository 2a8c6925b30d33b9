// The storage-location chip and the other shared chip texts of model lists.
import type { ReactNode } from "react";
import { HardDrive } from "lucide-react";

export type ChipVariant = "primary" | "secondary" | "success";

export interface Chip {
  id: string;
  label: string;
  variant: ChipVariant;
  icon?: ReactNode;
  detail?: string;
}

type Translate = (key: string, options: { defaultValue: string }) => string;

export function storageLocationChip(
  t: Translate,
  show: boolean,
  location: string | null | undefined,
): Chip | undefined {
  if (!show || !location) return undefined;
  const external = location === "external";
  return {
    id: "capability-origin",
    variant: "secondary",
    icon: <HardDrive size={12} aria-hidden="true" />,
    label: external
      ? t("modelHub.storageLocation.external", { defaultValue: "External drive" })
      : t("modelHub.storageLocation.local", { defaultValue: "Internal storage" }),
    detail: external
      ? t("modelHub.storageLocation.externalDetail", {
          defaultValue: "Ready on the connected external drive. Reconnect the drive if this model disappears.",
        })
      : t("modelHub.storageLocation.localDetail", {
          defaultValue: "Downloaded on this computer and available without an external drive.",
        }),
  };
}

export function downloadingModelFilesText(t: Translate): string {
  return t("modelHub.downloadStatus.downloadingModelFiles", { defaultValue: "Downloading model files..." });
}
