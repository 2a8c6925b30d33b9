// The first-run walk from the overview to the first dictation.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { shellStart } from "../lib/shellStart";
import { AppearanceStep } from "./AppearanceStep";
import { FirstDictationStep } from "./FirstDictationStep";
import { ModelStep } from "./ModelStep";
import { ModesStep } from "./ModesStep";
import { nextStep, previousStep, progressEntries, progressEntryOf, progressFill, type Step } from "./onboardingSteps";
import { PermissionStep } from "./PermissionStep";
import { RefineStep } from "./RefineStep";
import { WelcomeStep } from "./WelcomeStep";
import "./onboarding.css";

interface OnboardingProps {
  permissionsOnly: boolean;
  onComplete: () => void;
}

// Only the steps this platform shows have an entry, and the fill counts only those.
function ProgressBar({ step, platform }: { step: Step; platform: string | undefined }) {
  const { t } = useTranslation();
  const entries = progressEntries(platform);
  const current = entries.findIndex(([id]) => id === progressEntryOf(step));
  return (
    <div
      className="onboarding-progress"
      role="group"
      aria-label={t("onboarding.steps.progress", { defaultValue: "Setup progress" })}
    >
      <div className="onboarding-progress__track">
        <div
          className="onboarding-progress__fill"
          data-testid="progress-fill"
          style={{ width: `${progressFill(step, platform)}%` }}
        />
      </div>
      <ol>
        {entries.map(([id, label], index) => (
          <li
            key={id}
            data-state={index < current ? "done" : index === current ? "active" : "upcoming"}
            aria-current={index === current ? "step" : undefined}
          >
            {t(`onboarding.steps.${id}`, { defaultValue: label })}
          </li>
        ))}
      </ol>
    </div>
  );
}

export function Onboarding({ permissionsOnly, onComplete }: OnboardingProps) {
  const { t, i18n } = useTranslation();
  const platform = shellStart()?.platform;
  const [step, setStep] = useState<Step>(permissionsOnly ? "permissions" : "welcome");
  const [cameBack, setCameBack] = useState(false);
  const container = useRef<HTMLDivElement>(null);
  const completed = useRef(false);

  const forward = () => {
    const next = nextStep(step, permissionsOnly, platform);
    setCameBack(false);
    if (next) return setStep(next);
    if (completed.current) return;
    completed.current = true;
    onComplete();
  };
  const back = () => {
    const before = previousStep(step, platform);
    setCameBack(true);
    if (before) setStep(before);
  };

  useEffect(() => {
    const heading = container.current?.querySelector<HTMLElement>(".onboarding-heading");
    const target = heading ?? container.current;
    target?.setAttribute("tabindex", "-1");
    target?.focus();
  }, [step]);

  const slide = i18n.dir?.() === "rtl" ? -20 : 20;
  return (
    <div className="onboarding">
      <ProgressBar step={step} platform={platform} />
      <div
        ref={container}
        key={step}
        className="onboarding-body"
        aria-label={t(`onboarding.steps.${step}`, { defaultValue: step })}
        role="region"
        style={{ animationName: "onboarding-slide", ["--onboarding-slide" as string]: `${slide}px` }}
      >
        {step === "welcome" && <WelcomeStep onContinue={forward} />}
        {step === "appearance" && <AppearanceStep onContinue={forward} onBack={back} />}
        {step === "permissions" && <PermissionStep platform={platform} onContinue={forward} />}
        {step === "model" && <ModelStep onContinue={forward} onBack={back} />}
        {/* A refine engine already set up passes the step in the direction it was reached. */}
        {step === "refine" && <RefineStep onContinue={forward} onBack={back} onReady={cameBack ? back : forward} />}
        {step === "modes" && <ModesStep onContinue={forward} onBack={back} />}
        {step === "tutorial" && <FirstDictationStep onContinue={forward} />}
      </div>
    </div>
  );
}
