import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Trash2 } from "lucide-react";
import type { RecordingRetentionPeriod } from "../../bindings/types";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { parseDecimal } from "./decimal";

/** Written when the field is committed: each write runs the retention cleanup at once, so
 *  writing on every keystroke would delete entries on the way to a larger number. */
export function HistoryLimitField() {
  const { t } = useTranslation();
  const stored = useSetting("history_limit") ?? 5;
  const busy = useSettings().isUpdating("history_limit");
  const [text, setText] = useState(String(stored));
  useEffect(() => setText(String(stored)), [stored]);
  const commit = () => {
    const limit = parseDecimal(text);
    if (limit === null || limit < 0 || limit === stored) return;
    void settingsStore().updateSetting("history_limit", limit);
  };
  const title = t("settings.debug.historyLimit.title", { defaultValue: "History Limit" });
  return (
    <SettingRow
      title={title}
      description={t("settings.debug.historyLimit.description", {
        defaultValue: "Maximum number of history entries to keep",
      })}
      descriptionMode="inline"
    >
      <input
        type="number"
        className="text-input number-field"
        aria-label={title}
        min={0}
        max={1000}
        value={text}
        disabled={busy}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => event.key === "Enter" && commit()}
      />
      <span>{t("settings.debug.historyLimit.entries", { defaultValue: "entries" })}</span>
    </SettingRow>
  );
}

const RETENTION_CHIPS: Record<string, readonly [string, string]> = {
  never: ["never", "Keep until removed"],
  preserve_limit: ["preserveLimit", "Keep saved history limit"],
  days3: ["days3", "Delete after 3 days"],
  days_3: ["days3", "Delete after 3 days"],
  weeks2: ["weeks2", "Delete after 2 weeks"],
  weeks_2: ["weeks2", "Delete after 2 weeks"],
  months3: ["months3", "Delete after 3 months"],
  months_3: ["months3", "Delete after 3 months"],
};

export function RetentionStrip() {
  const { t } = useTranslation();
  const period = useSetting("recording_retention_period") ?? "never";
  const known = RETENTION_CHIPS[period] ? period : "never";
  const [key, english] = RETENTION_CHIPS[known];
  return (
    <div className="retention-strip">
      <strong>{t("appSections.retention.title", { defaultValue: "Recording retention" })}</strong>
      <span className={`chip chip--${known === "never" ? "success" : "warning"}`} data-testid="retention-chip">
        {t(`appSections.retention.${key}`, { defaultValue: english })}
      </span>
      <div className="retention-strip__line" aria-hidden="true">
        <span>{t("appSections.retention.day1", { defaultValue: "Day 1" })}</span>
        <span>{t("appSections.retention.day7", { defaultValue: "Day 7" })}</span>
        <span>{t("appSections.retention.day30", { defaultValue: "Day 30" })}</span>
      </div>
      <Trash2
        size={14}
        role="img"
        aria-label={t("appSections.retention.autoDelete", { defaultValue: "Auto-delete" })}
      />
    </div>
  );
}

export function RecordingRetentionPeriodSelector() {
  const { t } = useTranslation();
  const { settings, isUpdating } = useSettings();
  const period = settings?.recording_retention_period || "never";
  const option = (value: string, key: string, english: string, values = {}) => ({
    value,
    label: t(`settings.debug.recordingRetention.${key}`, { defaultValue: english, ...values }),
  });
  const options = [
    option("never", "never", "Never"),
    option("preserve_limit", "preserveLimit", "Keep latest {{count}}", { count: settings?.history_limit || 5 }),
    option("days3", "days3", "After 3 days"),
    option("weeks2", "weeks2", "After 2 weeks"),
    option("months3", "months3", "After 3 months"),
  ];
  return (
    <SettingRow
      title={t("settings.debug.recordingRetention.title", { defaultValue: "Auto-Delete Recordings" })}
      description={t("settings.debug.recordingRetention.description", {
        defaultValue: "Automatically delete old recordings to save space",
      })}
      descriptionMode="inline"
    >
      <Dropdown
        options={options}
        selectedValue={period}
        placeholder={t("settings.debug.recordingRetention.placeholder", { defaultValue: "Select retention period..." })}
        disabled={isUpdating("recording_retention_period")}
        onSelect={(next) =>
          void settingsStore().updateSetting("recording_retention_period", next as RecordingRetentionPeriod)
        }
      />
    </SettingRow>
  );
}
