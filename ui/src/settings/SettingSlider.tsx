import { SliderRow } from "../components/SliderRow";
import type { SettingKey } from "../stores/settingsStore";
import { settingsStore, useSetting, useSettings } from "../stores/useSettings";

interface SettingSliderProps {
  settingKey: SettingKey;
  fallback: number;
  min: number;
  max: number;
  step: number;
  label: string;
  description?: string;
  format: (value: number) => string;
  disabled?: boolean;
  // The slider's unit when the key stores another (seconds shown, milliseconds stored).
  scale?: number;
  round?: boolean;
}

/** A slider bound to one numeric key, disabled while off or while the key is being written. */
export function SettingSlider({
  settingKey,
  fallback,
  scale = 1,
  round = false,
  disabled = false,
  ...slider
}: SettingSliderProps) {
  const stored = useSetting(settingKey);
  const busy = useSettings().isUpdating(settingKey);
  const value = (typeof stored === "number" ? stored : fallback) / scale;
  const write = (next: number) => {
    const value = next * scale;
    void settingsStore().updateSetting(settingKey, (round ? Math.round(value) : value) as never);
  };
  return (
    <fieldset className="plain-fieldset" disabled={disabled || busy}>
      <SliderRow {...slider} formatValue={slider.format} value={value} onChange={write} />
    </fieldset>
  );
}
