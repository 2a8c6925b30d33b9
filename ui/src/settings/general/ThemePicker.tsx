import { useTranslation } from "react-i18next";
import { SettingRow } from "../../components/SettingRow";
import { OptionCard } from "../OptionCard";
import { PICKER_ORDER, PREVIEW_PALETTE, sampleStyle, themeNameKey } from "../../theme/themes";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";

export function ThemePicker() {
  const { t } = useTranslation();
  const current = useSetting("app_theme") ?? "system";
  const busy = useSettings().isUpdating("app_theme");
  return (
    <SettingRow
      title={t("settings.advanced.theme.title", { defaultValue: "Theme" })}
      description={t("settings.advanced.theme.description", { defaultValue: "Choose the app appearance." })}
      layout="stacked"
    >
      <div className="theme-picker">
        {PICKER_ORDER.map((theme) => {
          const palette = PREVIEW_PALETTE[theme];
          return (
            <OptionCard
              key={theme}
              selected={theme === current}
              disabled={busy}
              onSelect={() => void settingsStore().updateSetting("app_theme", theme)}
            >
              <span className="theme-picker__swatch" aria-hidden="true" style={{ background: palette.background }}>
                <span style={sampleStyle(theme)}>Aa</span>
                <span className="theme-picker__accent" style={{ background: palette.accent }} />
              </span>
              {t(themeNameKey(theme), { defaultValue: theme })}
            </OptionCard>
          );
        })}
      </div>
    </SettingRow>
  );
}
