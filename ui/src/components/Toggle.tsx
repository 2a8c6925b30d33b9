import type { ReactNode } from "react";
import { LoaderCircle } from "lucide-react";
import { SettingRow, useRowLabel } from "./SettingRow";
import "./components.css";

interface ToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  size?: "default" | "compact";
  ariaLabel?: string;
}

export function Toggle({ checked, onChange, disabled = false, size = "default", ariaLabel }: ToggleProps) {
  const rowLabel = useRowLabel();
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={ariaLabel ?? rowLabel}
      disabled={disabled}
      className={`toggle toggle--${size}${checked ? " toggle--on" : ""}`}
      onClick={() => onChange(!checked)}
    >
      <span className="toggle__thumb" />
    </button>
  );
}

interface ToggleRowProps extends Omit<ToggleProps, "ariaLabel"> {
  title: string;
  description?: ReactNode;
  descriptionMode?: "tooltip" | "inline";
  isUpdating?: boolean;
}

export function ToggleRow({
  title,
  description,
  descriptionMode,
  isUpdating = false,
  disabled = false,
  ...toggle
}: ToggleRowProps) {
  return (
    <SettingRow title={title} description={description} descriptionMode={descriptionMode} disabled={disabled}>
      <span className="toggle-row__switch" aria-busy={isUpdating || undefined}>
        <Toggle {...toggle} disabled={disabled || isUpdating} />
        {isUpdating && <LoaderCircle className="toggle-row__spinner" size={14} aria-hidden="true" />}
      </span>
    </SettingRow>
  );
}
