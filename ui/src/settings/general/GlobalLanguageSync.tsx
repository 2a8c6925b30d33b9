import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../../components/ActionButton";
import { SettingRow } from "../../components/SettingRow";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";

type Status = "default" | "enabled" | "disabled" | "done" | "failed";

const STATUS_TEXT: Record<Status, readonly [string, string]> = {
  default: [
    "settings.globalLanguageSync.defaultStatus",
    "Use this when you want the whole app to re-align with the current app language.",
  ],
  enabled: ["settings.globalLanguageSync.enabledStatus", "App language changes will also align speech settings."],
  disabled: [
    "settings.globalLanguageSync.disabledStatus",
    "App language changes will stay separate from speech settings.",
  ],
  done: ["settings.globalLanguageSync.done", "Language sync finished."],
  failed: ["settings.globalLanguageSync.failed", "Language sync failed."],
};

export function GlobalLanguageSync() {
  const { t } = useTranslation();
  const enabled = useSetting("global_language_sync_enabled") !== false;
  const appLanguage = useSetting("app_language") || "en";
  const busy = useSettings().isUpdating("global_language_sync_enabled");
  const [status, setStatus] = useState<Status>("default");
  const [syncing, setSyncing] = useState(false);

  const toggle = async (on: boolean) => {
    await settingsStore().updateSetting("global_language_sync_enabled", on);
    setStatus(on ? "enabled" : "disabled");
  };
  const syncNow = async () => {
    setSyncing(true);
    try {
      await settingsStore().globalLanguageSync(appLanguage, "manual");
      setStatus("done");
    } catch (error) {
      console.error("Language sync failed:", error);
      setStatus("failed");
    } finally {
      setSyncing(false);
    }
  };
  const [key, english] = STATUS_TEXT[status];
  return (
    <SettingRow
      title={t("settings.globalLanguageSync.title", { defaultValue: "Global Language Sync" })}
      description={t("settings.globalLanguageSync.description", {
        defaultValue:
          "Keep the interface language, speech recognition language, and speech output selection aligned from one place.",
      })}
      layout="stacked"
    >
      <label className="checkbox-line">
        <input
          type="checkbox"
          checked={enabled}
          disabled={busy}
          onChange={(event) => void toggle(event.target.checked)}
        />
        {t("settings.globalLanguageSync.syncAutomatically", {
          defaultValue: "Sync future app-language changes automatically",
        })}
      </label>
      <ActionButton variant="secondary" size="sm" disabled={syncing} onClick={() => void syncNow()}>
        {syncing
          ? t("settings.globalLanguageSync.syncing", { defaultValue: "Syncing..." })
          : t("settings.globalLanguageSync.syncNow", { defaultValue: "Sync now" })}
      </ActionButton>
      <p className="setting-status" role="status">
        {t(key, { defaultValue: english })}
      </p>
    </SettingRow>
  );
}
