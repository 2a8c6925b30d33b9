import { useTranslation } from "react-i18next";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { settingsStore, useSetting } from "../../stores/useSettings";

const OPTIONS: readonly (readonly [string, string])[] = [
  ["never", "Never (fastest next dictation)"],
  ["immediately", "Immediately (lowest memory use)"],
  ["min2", "After 2 minutes (saves memory quickly)"],
  ["min5", "After 5 minutes (balanced)"],
  ["min10", "After 10 minutes (keeps warm longer)"],
  ["min15", "After 15 minutes (fewer reloads)"],
  ["hour1", "After 1 hour (best for frequent use)"],
];
const DEBUG_OPTION = ["sec5", "After 5 seconds (debug)"] as const;

export function ModelUnloadTimeout() {
  const { t } = useTranslation();
  const value = useSetting("model_unload_timeout") ?? "never";
  const debug = useSetting("debug_mode") === true;
  const options = (debug ? [...OPTIONS, DEBUG_OPTION] : OPTIONS).map(([id, english]) => ({
    value: id,
    label: t(`settings.advanced.modelUnload.options.${id}`, { defaultValue: english }),
  }));
  return (
    <SettingRow
      title={t("settings.advanced.modelUnload.title", { defaultValue: "Free Up Model Memory" })}
      description={t("settings.advanced.modelUnload.description", {
        defaultValue: "Automatically free memory when speech models have been idle for a while.",
      })}
      descriptionMode="inline"
    >
      <Dropdown
        options={options}
        selectedValue={value}
        onSelect={(next) => void settingsStore().updateSetting("model_unload_timeout", next as never)}
      />
    </SettingRow>
  );
}
