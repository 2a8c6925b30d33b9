import { useTranslation } from "react-i18next";
import { Check, X } from "lucide-react";
import { ActionButton } from "../../components/ActionButton";
import { SettingsGroup } from "../../components/SettingRow";
import { useSettings } from "../../stores/useSettings";
import { useDelivery, type Delivery } from "../desktopRoutes";
import { navigateTo } from "../navigate";

interface Tile {
  id: string;
  label: string;
  detail: string;
  status: string;
  active: boolean;
  destination: string;
}

const KEY = "appSections.privacy.assistiveAccess.";

// The insertion tile's state: the user's choice of clipboard only, else what the desktop lets
// the text reach.
const INSERTION_STATUS: Record<Delivery | "chosen", [string, string]> = {
  chosen: ["clipboardOnlyStatus", "Clipboard only"],
  typed: ["enabledStatus", "Enabled for insertion"],
  clipboard: ["clipboardOnlyStatus", "Clipboard only"],
  history: ["historyOnlyStatus", "History only"],
};

function useTiles(): Tile[] {
  const { t } = useTranslation();
  const { settings } = useSettings();
  const delivery = useDelivery();
  const text = (key: string, english: string) => t(KEY + key, { defaultValue: english });
  const onOff = (on: boolean) => (on ? text("onStatus", "On") : text("offStatus", "Off"));
  const clipboardOnly = (settings?.paste_method ?? "ctrl_v") === "none";
  const insertion = clipboardOnly ? "chosen" : delivery;
  const corrections = settings?.correction_tracking_enabled ?? true;
  const screen = settings?.screen_context_enabled ?? true;
  const submit = settings?.auto_submit ?? false;
  return [
    {
      id: "accessibility",
      label: text("insertionLabel", "Text insertion"),
      detail: text(
        "insertionDetail",
        "Types or pastes the text of a dictation you started into the focused field of the application in front.",
      ),
      status: text(...INSERTION_STATUS[insertion]),
      active: insertion === "typed",
      destination: "output-paste",
    },
    {
      id: "corrections",
      label: text("correctionsLabel", "Correction learning"),
      detail: text(
        "correctionsDetail",
        "Monitors the inserted text after paste to learn user edits and reduce repeated manual fixes.",
      ),
      status: onOff(corrections),
      active: corrections,
      destination: "corrections-settings",
    },
    {
      id: "screen-context",
      label: text("screenContextLabel", "Screen Context"),
      detail: text(
        "screenCaptureDetail",
        "Reads the screen where the desktop lets it, for local OCR context that helps with visible names, jargon, and phrase keys.",
      ),
      status: onOff(screen),
      active: screen,
      destination: "screen-context",
    },
    {
      id: "auto-submit",
      label: text("autoSubmitLabel", "Hands-free submit"),
      detail: text(
        "autoSubmitDetail",
        "Optional Return or Ctrl+Return after the text for users who cannot comfortably press the submit key.",
      ),
      status: onOff(submit),
      active: submit,
      destination: "output-paste",
    },
  ];
}

export function AssistiveAccessTiles() {
  const { t } = useTranslation();
  const tiles = useTiles();
  return (
    <SettingsGroup
      title={t(KEY + "title", { defaultValue: "Assistive access & privacy" })}
      description={t(KEY + "description", {
        defaultValue:
          "Wim Dax is designed for people who cannot comfortably type because of disability, motor limitations, repetitive strain, temporary injury, fatigue, or pain. These controls show which assistive features can insert text, observe corrections, record screen context, or submit text on your behalf.",
      })}
    >
      <div className="access-tiles">
        {tiles.map((tile) => (
          <div key={tile.id} className="access-tile" data-tile={tile.id} data-active={tile.active}>
            <strong>{tile.label}</strong>
            <span className={tile.active ? "chip chip--info" : "chip"}>
              {tile.active ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />}
              {tile.status}
            </span>
            <p>{tile.detail}</p>
            <ActionButton variant="outline" size="sm" onClick={() => navigateTo("settings", tile.destination)}>
              {t(KEY + "manageButton", { defaultValue: "Manage" })}
            </ActionButton>
          </div>
        ))}
      </div>
    </SettingsGroup>
  );
}
