import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { SettingRow } from "../../components/SettingRow";
import { InlineConfirm } from "../../components/InlineConfirm";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { ResetButton } from "../ResetButton";
import { EDIT_SHORTCUT_EVENT, takeShortcutEditRequest } from "./bindingClashes";
import { formatBindingText } from "./keyNames";
import { useBackendCapture } from "./useBackendCapture";
import { usePageCapture } from "./usePageCapture";

interface ShortcutEditorProps {
  shortcutId: string;
  descriptionMode?: "tooltip" | "inline";
  disabled?: boolean;
}

export function ShortcutEditor(props: ShortcutEditorProps) {
  const { t } = useTranslation();
  const { settings, loading } = useSettings();
  const bindings = settings?.bindings;
  const fallbackTitle = t("settings.general.shortcut.title", { defaultValue: "Wim Dax Shortcuts" });
  const none = t("settings.general.shortcut.none", { defaultValue: "No shortcuts configured" });
  if (loading || !bindings || Object.keys(bindings).length === 0) {
    return (
      <SettingRow
        title={fallbackTitle}
        description={t("settings.general.shortcut.description", {
          defaultValue: "Configure keyboard shortcuts to trigger speech-to-text recording",
        })}
      >
        {loading ? t("settings.general.shortcut.loading", { defaultValue: "Loading shortcuts..." }) : none}
      </SettingRow>
    );
  }
  const binding = bindings[props.shortcutId];
  if (!binding) {
    return (
      <SettingRow
        title={fallbackTitle}
        description={t("settings.general.shortcut.notFound", { defaultValue: "Shortcut not found" })}
      >
        {none}
      </SettingRow>
    );
  }
  const capture = settings?.keyboard_implementation === "tolva_keys" ? "backend" : "page";
  return (
    <SettingRow
      title={t(`settings.general.shortcut.bindings.${binding.id}.name`, { defaultValue: binding.name })}
      description={t(`settings.general.shortcut.bindings.${binding.id}.description`, {
        defaultValue: binding.description,
      })}
      descriptionMode={props.descriptionMode}
    >
      <CaptureControl
        key={capture}
        capture={capture}
        id={binding.id}
        current={binding.current_binding}
        disabled={props.disabled ?? false}
      />
    </SettingRow>
  );
}

interface CaptureControlProps {
  capture: "page" | "backend";
  id: string;
  current: string;
  disabled: boolean;
}

function CaptureControl({ capture, id, current, disabled }: CaptureControlProps) {
  const { t } = useTranslation();
  const button = useRef<HTMLButtonElement>(null);
  const page = usePageCapture(id, current, button);
  const backend = useBackendCapture(id, current, button);
  const active = capture === "page" ? page : backend;
  const busy = useSettings().isUpdating(`binding_${id}`);
  const [confirming, setConfirming] = useState(false);
  const reset = () => void settingsStore().resetBinding(id);
  useEditRequests(id, disabled, () => {
    button.current?.scrollIntoView?.({ block: "center" });
    void active.start();
  });

  return (
    <div className="shortcut-editor">
      <button
        ref={button}
        type="button"
        className={
          active.capturing ? "shortcut-editor__keys shortcut-editor__keys--capturing" : "shortcut-editor__keys"
        }
        disabled={disabled}
        onClick={() => !disabled && active.start()}
      >
        {active.capturing
          ? formatBindingText(active.shown) ||
            t("settings.general.shortcut.pressKeys", { defaultValue: "Press keys..." })
          : formatBindingText(current)}
      </button>
      {confirming ? (
        <InlineConfirm
          className="shortcut-editor__confirm"
          keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
          confirmLabel={t("settings.general.shortcut.confirmReset", { defaultValue: "Reset" })}
          onKeep={() => setConfirming(false)}
          onConfirm={reset}
        />
      ) : (
        <ResetButton disabled={disabled || busy} onReset={capture === "page" ? () => setConfirming(true) : reset} />
      )}
    </div>
  );
}

// A clash notice's request to choose another combination starts this editor's capture, whether
// the editor was there before the request or mounts because of it.
function useEditRequests(id: string, disabled: boolean, begin: () => void) {
  const latest = useRef(begin);
  latest.current = begin;
  useEffect(() => {
    if (disabled) return;
    if (takeShortcutEditRequest(id)) latest.current();
    const onRequest = () => takeShortcutEditRequest(id) && latest.current();
    window.addEventListener(EDIT_SHORTCUT_EVENT, onRequest);
    return () => window.removeEventListener(EDIT_SHORTCUT_EVENT, onRequest);
  }, [id, disabled]);
}
