import { useTranslation } from "react-i18next";
import { Play } from "lucide-react";
import { Dropdown } from "../../components/Dropdown";
import { IconButton } from "../../components/ActionButton";
import { SettingRow } from "../../components/SettingRow";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";

export function SoundThemeRow() {
  const { t } = useTranslation();
  const theme = useSetting("sound_theme") ?? "marimba";
  const { customSounds } = useSettings();
  const options = [
    { value: "marimba", label: "Marimba" },
    { value: "pop", label: "Pop" },
    ...(customSounds.start && customSounds.stop
      ? [{ value: "custom", label: t("common.custom", { defaultValue: "Custom" }) }]
      : []),
  ];
  const preview = async () => {
    const store = settingsStore();
    await store.playTestSound("start");
    await store.playTestSound("stop");
  };
  const previewTitle = t("settings.soundPicker.preview", {
    defaultValue: "Preview sound theme (plays start then stop)",
  });
  return (
    <SettingRow
      title={t("appSections.soundPicker.label", { defaultValue: "Sound theme" })}
      description={t("appSections.soundPicker.description", {
        defaultValue: "Choose the start and stop cue sounds Wim Dax plays around recording.",
      })}
    >
      <Dropdown
        options={options}
        selectedValue={theme}
        onSelect={(next) => void settingsStore().updateSetting("sound_theme", next as never)}
      />
      <IconButton title={previewTitle} aria-label={previewTitle} onClick={() => void preview()}>
        <Play size={14} aria-hidden="true" />
      </IconButton>
    </SettingRow>
  );
}
