import { useTranslation } from "react-i18next";
import { SettingRow } from "../../components/SettingRow";
import { Toggle } from "../../components/Toggle";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";

const SYSTEM_DUCKED = [84, 72, 42, 30, 34, 56, 74];
const SYSTEM_STEADY = [84, 78, 82, 80, 76, 82, 84];
const INPUT = [18, 24, 52, 76, 82, 58, 28];

function Bars({ label, heights, tone }: { label: string; heights: number[]; tone: string }) {
  return (
    <div className="level-bars">
      <span>{label}</span>
      {heights.map((height, index) => (
        <span key={index} className={`level-bars__bar level-bars__bar--${tone}`} style={{ height: `${height}%` }} />
      ))}
    </div>
  );
}

export function AudioDuckingPanel() {
  const { t } = useTranslation();
  const on = useSetting("audio_ducking_enabled") ?? false;
  const busy = useSettings().isUpdating("audio_ducking_enabled");
  const label = t("settings.debug.audioDucking.label", { defaultValue: "Audio Ducking" });
  return (
    <SettingRow
      title={label}
      description={t("settings.debug.audioDucking.description", {
        defaultValue: "Lower other apps' volume while recording, then restore it when recording stops.",
      })}
      descriptionMode="inline"
      layout="stacked"
    >
      <div className="ducking-panel">
        <Bars
          label={t("settings.debug.audioDucking.system", { defaultValue: "System" })}
          heights={on ? SYSTEM_DUCKED : SYSTEM_STEADY}
          tone={on ? "warning" : "accent"}
        />
        <Bars label={t("settings.debug.audioDucking.input", { defaultValue: "Input" })} heights={INPUT} tone="accent" />
        <p>
          {on
            ? t("settings.debug.audioDucking.enabledStatus", { defaultValue: "Background audio dips while recording" })
            : t("settings.debug.audioDucking.disabledStatus", { defaultValue: "Background audio stays unchanged" })}
        </p>
        <Toggle
          checked={on}
          disabled={busy}
          ariaLabel="Audio Ducking"
          onChange={(next) => void settingsStore().updateSetting("audio_ducking_enabled", next)}
        />
      </div>
    </SettingRow>
  );
}
