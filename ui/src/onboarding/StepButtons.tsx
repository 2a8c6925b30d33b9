// The Back and Continue buttons at the foot of an onboarding step.
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";

interface StepButtonsProps {
  onContinue: () => void;
  onBack?: () => void;
  continueLabel?: string;
}

export function StepButtons({ onContinue, onBack, continueLabel }: StepButtonsProps) {
  const { t } = useTranslation();
  return (
    <div className="onboarding-buttons">
      {onBack && (
        <ActionButton variant="outline" onClick={onBack}>
          {t("onboarding.back", { defaultValue: "Back" })}
        </ActionButton>
      )}
      <ActionButton onClick={onContinue}>
        {continueLabel ?? t("onboarding.continue", { defaultValue: "Continue" })}
      </ActionButton>
    </div>
  );
}
