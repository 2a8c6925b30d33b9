// The permission step. Only systems that gate the microphone and input behind a permission list
// any; everywhere else the step completes as soon as it is reached.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { hasPermissionStep } from "./onboardingSteps";

export function PermissionStep({ platform, onContinue }: { platform: string | undefined; onContinue: () => void }) {
  const { t } = useTranslation();
  const skip = !hasPermissionStep(platform);
  useEffect(() => {
    if (skip) onContinue();
  });
  return (
    <div className="onboarding-step">
      <p className="onboarding-heading" role="status">
        {t("onboarding.permissions.checking", { defaultValue: "Checking permissions..." })}
      </p>
    </div>
  );
}
