// A recognition model as a card: badges, chips, size, source and its download or delete action.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { ModelInfo } from "../bindings/types";
import { openUrl } from "../utils/openUrl";
import { CatalogCard, type CardAction, type CardBadge, type FooterConfirmation, type UseAction } from "./CatalogCard";
import type { DownloadStateProps } from "./DownloadState";
import { isBuiltInModel, modelCardChips } from "./modelChips";
import { formatBytes, formatModelSize } from "./modelSize";

export type ModelCardStatus = "downloadable" | "downloading" | "extracting" | "available" | "active" | "switching";

export interface ModelCardProps {
  model: ModelInfo;
  variant?: "default" | "featured";
  status: ModelCardStatus;
  disabled?: boolean;
  fillHeight?: boolean;
  chipLimit?: number;
  onSelect?: (id: string) => void;
  onDownload?: (id: string) => void;
  onDelete?: (id: string) => void;
  onCancel?: (id: string) => void;
  downloadProgress?: number | null;
  downloadSpeed?: number | null;
  downloadedBytes?: number;
  totalBytes?: number;
  showRecommended?: boolean;
  providerId?: string;
  providerLabel?: string;
  runtimeLabel?: string;
  licenseLabel?: string;
  sourceLabel?: string;
  sourceUrl?: string;
  /** Why the model cannot run on this computer: shown in place of its download. */
  unavailableReason?: string;
  /** Why the last download of the model failed; stays on the card until the next attempt. */
  downloadError?: string;
}

const LARGE_DOWNLOAD_MB = 500;

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "");
  } catch {
    return url;
  }
}

function openSource(url: string) {
  openUrl(url).catch((error) => console.error("Failed to open model source:", error));
}

/** The downloaded and total sizes, the speed, and the request to keep the app open, joined by " · ". */
export function downloadDetail(
  t: ReturnType<typeof useTranslation>["t"],
  downloaded: number | undefined,
  total: number | undefined,
  speed: number | null | undefined,
): string {
  const parts: string[] = [];
  if (downloaded !== undefined && total) parts.push(`${formatBytes(downloaded)} / ${formatBytes(total)}`);
  if (typeof speed === "number") {
    parts.push(
      speed >= 0.05
        ? t("modelSelector.downloadSpeed", { defaultValue: "{{speed}} MB/s", speed: speed.toFixed(1) })
        : t("modelSelector.waitingForData", { defaultValue: "Waiting for data..." }),
    );
  }
  parts.push(t("modelSelector.keepOpen", { defaultValue: "Keep Wim Dax open until install finishes." }));
  return parts.join(" · ");
}

// Model ids hold dots ("tiny.en" beside "tiny"), so a model's entry is found by a separator no
// id contains.
const MODEL_KEY_SEPARATOR = "|";
const modelTextKey = (id: string, field: "name" | "description") =>
  ["onboarding", "models", id, field].join(MODEL_KEY_SEPARATOR);

export function ModelCard(props: ModelCardProps) {
  const { t } = useTranslation();
  const { model, status } = props;
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const name = t(modelTextKey(model.id, "name"), { keySeparator: MODEL_KEY_SEPARATOR, defaultValue: model.name });
  const description = model.is_custom
    ? t("onboarding.customModelDescription", { defaultValue: "A model you added yourself." })
    : t(modelTextKey(model.id, "description"), {
        keySeparator: MODEL_KEY_SEPARATOR,
        defaultValue: model.description,
      });
  const size = formatModelSize(model.size_mb);

  const badges: CardBadge[] = [];
  if (props.showRecommended && model.is_recommended)
    badges.push({
      id: "recommended",
      label: t("onboarding.recommended", { defaultValue: "Recommended" }),
      tone: "accent",
    });
  if (status === "active")
    badges.push({ id: "active", label: t("modelSelector.active", { defaultValue: "Active" }), tone: "success" });
  if (model.is_custom) badges.push({ id: "custom", label: t("modelSelector.custom", { defaultValue: "Custom" }) });
  if (status === "switching")
    badges.push({ id: "switching", label: t("modelSelector.switching", { defaultValue: "Switching..." }) });

  const installed = status === "available" || status === "active";
  // The built-in recogniser has no files of its own to remove.
  const deletable = installed && !isBuiltInModel(model) && model.storage_location !== "external" && !!props.onDelete;
  let action: CardAction | undefined;
  const unavailable = props.unavailableReason !== undefined;
  if (unavailable)
    badges.push({ id: "unavailable", label: t("modelSelector.unavailable", { defaultValue: "Unavailable" }) });
  if (status === "downloadable" && props.onDownload && !unavailable) {
    action = {
      kind: "acquire",
      sizeLabel: size,
      buttonLabel: t("modelSelector.downloadModel", {
        defaultValue: "Download {{modelName}} ({{size}})",
        modelName: name,
        size,
      }),
      disabled: props.disabled,
      onClick: () => props.onDownload?.(model.id),
    };
  } else if (deletable) {
    action = {
      kind: "remove",
      label: t("common.delete", { defaultValue: "Delete" }),
      disabled: props.disabled,
      onClick: () => setConfirmingDelete(true),
    };
  }

  const confirmation: FooterConfirmation | undefined = confirmingDelete
    ? {
        message:
          status === "active"
            ? t("modelSelector.deleteActiveConfirm", {
                defaultValue: "Delete {{modelName}}? It is the active model — you'll need to pick another to dictate.",
                modelName: name,
              })
            : t("modelSelector.deleteConfirm", {
                defaultValue: "Delete {{modelName}}? Files will be removed from disk.",
                modelName: name,
              }),
        buttons: [
          { label: t("common.cancel", { defaultValue: "Cancel" }), onClick: () => setConfirmingDelete(false) },
          {
            label: t("modelSelector.confirmDelete", { defaultValue: "Delete" }),
            variant: "danger",
            onClick: () => {
              setConfirmingDelete(false);
              props.onDelete?.(model.id);
            },
          },
        ],
      }
    : undefined;

  const largeWarning =
    status === "downloadable" && !unavailable && model.size_mb > LARGE_DOWNLOAD_MB
      ? t("modelSelector.largeDownloadWarning", {
          defaultValue: "Large download: {{size}}. Keep Wim Dax open until install finishes.",
          size,
        })
      : undefined;

  let downloadState: DownloadStateProps | undefined;
  if (status === "downloading") {
    downloadState = {
      state: "downloading",
      title: t("common.downloading", { defaultValue: "Downloading" }),
      progress: props.downloadProgress,
      detail: downloadDetail(t, props.downloadedBytes, props.totalBytes, props.downloadSpeed),
      onCancel: props.onCancel && (() => props.onCancel?.(model.id)),
    };
  } else if (status === "extracting") {
    downloadState = {
      state: "extracting",
      title: t("modelSelector.extractingGeneric", { defaultValue: "Unpacking model..." }),
      progress: null,
    };
  }

  const source = props.sourceLabel ?? (props.sourceUrl ? hostOf(props.sourceUrl) : undefined);
  const selectable = installed && !unavailable && !props.disabled && !confirmingDelete && !!props.onSelect;
  const useAction: UseAction | undefined =
    status === "available" && selectable
      ? {
          label: t("modelSelector.use", { defaultValue: "Use" }),
          ariaLabel: t("modelSelector.useModel", { defaultValue: "Use {{modelName}}", modelName: name }),
          onClick: () => props.onSelect?.(model.id),
        }
      : undefined;
  return (
    <CatalogCard
      title={name}
      providerId={props.providerId}
      headerBadges={badges}
      description={description}
      secondary={
        <>
          {unavailable ? (
            <p className="model-card__unavailable" role="note">
              {props.unavailableReason}
            </p>
          ) : (
            largeWarning && <p className="model-card__warning">{largeWarning}</p>
          )}
          {props.downloadError && status === "downloadable" && (
            <p className="model-card__error" role="alert">
              {props.downloadError}
            </p>
          )}
        </>
      }
      chips={modelCardChips(model, t, { runtimeLabel: props.runtimeLabel, providerLabel: props.providerLabel })}
      chipLimit={props.chipLimit}
      footerMeta={[props.runtimeLabel, props.licenseLabel, source].filter((part): part is string => !!part)}
      sourceLinks={props.sourceUrl ? [{ label: source ?? props.sourceUrl, url: props.sourceUrl }] : []}
      onOpenLink={openSource}
      action={action}
      useAction={useAction}
      downloadState={downloadState}
      footerExtra={confirmation}
      variant={props.variant}
      active={status === "active"}
      fillHeight={props.fillHeight}
      onSelect={selectable ? () => props.onSelect?.(model.id) : undefined}
    />
  );
}
