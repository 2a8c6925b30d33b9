import { useTranslation } from "react-i18next";
import type { VoiceCapabilities } from "./voiceTypes";

export function CapabilityBadges({ capabilities }: { capabilities: VoiceCapabilities }) {
  const { t } = useTranslation();
  if (!capabilities.supportsExpressions && !capabilities.supportsPrompts) return null;
  return (
    <span className="capability-badges">
      {capabilities.supportsExpressions && (
        <span
          className="capability-badge"
          title={t("listen.voiceCapabilities.expressionsDetail", {
            defaultValue: "Supports expressive delivery controls or inline expression cues",
          })}
        >
          {t("listen.voiceCapabilities.expressions", { defaultValue: "Expressions" })}
        </span>
      )}
      {capabilities.supportsPrompts && (
        <span
          className="capability-badge"
          title={t("listen.voiceCapabilities.promptsDetail", {
            defaultValue: "Supports text prompts or speaking instructions",
          })}
        >
          {t("listen.voiceCapabilities.prompts", { defaultValue: "Prompts" })}
        </span>
      )}
    </span>
  );
}
