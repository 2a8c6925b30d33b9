import { RotateCcw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { IconButton } from "../components/ActionButton";
import { settingsStore } from "../stores/useSettings";
import type { SettingKey } from "../stores/settingsStore";

interface ResetButtonProps {
  settingKey?: SettingKey;
  // Replaces the store's reset, for keys the store resets another way (bindings).
  onReset?: () => void;
  disabled?: boolean;
}

/** Writes the key's value from the default record read at start; nothing when the record lacks it. */
export function ResetButton({ settingKey, onReset, disabled = false }: ResetButtonProps) {
  const { t } = useTranslation();
  const reset = () => {
    if (onReset) return onReset();
    if (settingKey) void settingsStore().resetSetting(settingKey);
  };
  return (
    <IconButton
      className="reset-button"
      aria-label={t("ui.resetButton.label", { defaultValue: "Reset" })}
      disabled={disabled}
      onClick={reset}
    >
      <RotateCcw size={14} aria-hidden="true" />
    </IconButton>
  );
}
