import type { ReactNode } from "react";
import { Dropdown, type DropdownOption } from "../components/Dropdown";
import { SettingRow } from "../components/SettingRow";
import { settingsStore, useSetting, useSettings } from "../stores/useSettings";
import type { SettingKey } from "../stores/settingsStore";
import { ResetButton } from "./ResetButton";

interface SettingDropdownProps {
  settingKey: SettingKey;
  title: string;
  description?: ReactNode;
  descriptionMode?: "tooltip" | "inline";
  options: DropdownOption[];
  placeholder?: string;
  loadingPlaceholder?: string;
  loading?: boolean;
  disabled?: boolean;
  resetButton?: boolean;
  onRefresh?: () => void;
  fallback?: string;
  transform?: (value: unknown) => string;
}

export function SettingDropdown(props: SettingDropdownProps) {
  const { settingKey, options, loading = false, disabled = false } = props;
  const value = useSetting(settingKey);
  const { isUpdating } = useSettings();
  const busy = isUpdating(settingKey);
  const waiting = loading || options.length === 0;
  const shown = (props.transform ? props.transform(value) : (value as string | undefined)) || props.fallback || "";
  return (
    <SettingRow title={props.title} description={props.description} descriptionMode={props.descriptionMode}>
      <Dropdown
        options={options}
        selectedValue={waiting ? null : shown}
        onSelect={(next) => void settingsStore().updateSetting(settingKey, next as never)}
        placeholder={waiting ? (props.loadingPlaceholder ?? props.placeholder) : props.placeholder}
        disabled={disabled || busy || waiting}
        onRefresh={props.onRefresh}
      />
      {props.resetButton && <ResetButton settingKey={settingKey} disabled={busy} />}
    </SettingRow>
  );
}
