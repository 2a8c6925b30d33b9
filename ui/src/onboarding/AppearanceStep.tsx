// The theme step: every theme as a swatch; choosing one restyles the window at once.
import { useTranslation } from "react-i18next";
import { useSetting, useUpdateSetting } from "../stores/useSettings";
import { StepButtons } from "./StepButtons";
import { DEFAULT_THEME, PICKER_ORDER, PREVIEW_PALETTE, sampleStyle } from "../theme/themes";

const FEATURES = [
  "Galaxy is selected by default for new installs.",
  "Your choice applies immediately across Wim Dax.",
  "You can switch themes later from Settings.",
];

export function AppearanceStep({ onContinue, onBack }: { onContinue: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const current = useSetting("app_theme") ?? DEFAULT_THEME;
  const updateSetting = useUpdateSetting();
  return (
    <div className="onboarding-step">
      <h1 className="onboarding-heading">{t("onboarding.appearance.title", { defaultValue: "Choose your look" })}</h1>
      <div className="onboarding-themes">
        {PICKER_ORDER.map((theme) => {
          const palette = PREVIEW_PALETTE[theme];
          const name = t(`settings.advanced.theme.options.${theme}`, { defaultValue: theme });
          return (
            <button
              key={theme}
              type="button"
              className="onboarding-swatch"
              aria-pressed={current === theme}
              aria-label={t("onboarding.appearance.chooseTheme", {
                defaultValue: "Choose {{theme}} theme",
                theme: name,
              })}
              onClick={() => void updateSetting("app_theme", theme)}
            >
              {/* The sample's "Aa" is drawn by the style sheet, so that the button's visible text is
                  the theme's name that its label holds. */}
              <span className="onboarding-swatch__art" aria-hidden="true" style={{ background: palette.background }}>
                <span className="onboarding-swatch__sample" style={sampleStyle(theme)} />
                <span style={{ background: palette.accent }} />
              </span>
              <span>{name}</span>
            </button>
          );
        })}
      </div>
      <ul className="onboarding-features">
        {FEATURES.map((text, index) => (
          <li key={index}>{t(`onboarding.appearance.features.${index}`, { defaultValue: text })}</li>
        ))}
      </ul>
      <StepButtons
        onContinue={onContinue}
        onBack={onBack}
        continueLabel={t("onboarding.appearance.cta", { defaultValue: "Continue" })}
      />
    </div>
  );
}
