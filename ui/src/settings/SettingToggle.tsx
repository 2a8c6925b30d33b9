import { useTranslation } from "react-i18next";
import { ToggleRow } from "../components/Toggle";
import { settingsStore, useSetting, useSettings } from "../stores/useSettings";
import type { SettingKey } from "../stores/settingsStore";
import type { Text } from "./text";

interface SettingToggleProps {
  settingKey: SettingKey;
  label: Text;
  description?: Text;
  defaultValue?: boolean;
  descriptionMode?: "tooltip" | "inline";
  disabled?: boolean;
  onChange?: (enabled: boolean) => void;
}

/** A switch bound to one boolean key: absent shows the default, a change writes through the store. */
export function SettingToggle({
  settingKey,
  label,
  description,
  defaultValue = false,
  descriptionMode,
  disabled,
  onChange,
}: SettingToggleProps) {
  const { t } = useTranslation();
  const value = useSetting(settingKey);
  const { isUpdating } = useSettings();
  const checked = typeof value === "boolean" ? value : defaultValue;
  const change = async (enabled: boolean) => {
    await settingsStore().updateSetting(settingKey, enabled as never);
    onChange?.(enabled);
  };
  return (
    <ToggleRow
      title={t(label[0], { defaultValue: label[1] })}
      description={description && t(description[0], { defaultValue: description[1] })}
      descriptionMode={descriptionMode}
      checked={checked}
      disabled={disabled}
      isUpdating={isUpdating(settingKey)}
      onChange={(enabled) => void change(enabled)}
    />
  );
}
