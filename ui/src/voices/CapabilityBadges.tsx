import { useTranslation } from "react-i18next";
import type { VoiceCapabilities } from "./voiceTypes";
import "./voices.css";

const BADGES = [
  {
    flag: "supportsExpressions",
    key: "listen.voiceCapabilities.expressions",
    label: "Expressions",
    detail: "Supports expressive delivery controls or inline expression cues",
  },
  {
    flag: "supportsPrompts",
    key: "listen.voiceCapabilities.prompts",
    label: "Prompts",
    detail: "Supports text prompts or speaking instructions",
  },
] as const;

export function CapabilityBadges({ capabilities }: { capabilities: VoiceCapabilities }) {
  const { t } = useTranslation();
  const shown = BADGES.filter((badge) => capabilities[badge.flag]);
  if (shown.length === 0) return null;
  return (
    <span className="capability-badges">
      {shown.map((badge) => (
        <span
          key={badge.key}
          className="capability-badge"
          title={t(`${badge.key}Detail`, { defaultValue: badge.detail })}
        >
          {t(badge.key, { defaultValue: badge.label })}
        </span>
      ))}
    </span>
  );
}
