// The card of a learned correction: what was heard, what it became, and how sure the tracker was.

import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { Correction } from "./overlayState";

export function confidencePercent(confidence: number): number {
  return Math.round(Math.min(1, Math.max(0, confidence)) * 100);
}

export function CorrectionCard({ correction }: { correction: Correction }) {
  const { t } = useTranslation();
  const confidence = t("overlay.correctionConfidence", {
    defaultValue: "Confidence {{confidence}}%",
    confidence: confidencePercent(correction.confidence),
  });
  const more = correction.additionalCount > 0 ? `, +${correction.additionalCount} more` : "";
  return (
    <>
      <span className="overlay-correction__icon">
        <Check size={18} />
      </span>
      <span className="overlay-correction__body">
        <span className="overlay-correction__title">{t("overlay.correctionAdded", "Added correction")}</span>
        <span className="overlay-correction__pair">
          <span className="overlay-correction__token">{correction.original}</span>
          <span className="overlay-correction__arrow">{"->"}</span>
          <span className="overlay-correction__token">{correction.corrected}</span>
        </span>
        <span className="overlay-correction__confidence">{confidence + more}</span>
      </span>
    </>
  );
}
