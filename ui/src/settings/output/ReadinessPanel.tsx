import { useTranslation } from "react-i18next";
import { CheckCircle2, XCircle } from "lucide-react";
import { useDictationReadiness } from "./useDictationReadiness";

const STATUS = {
  ready: "Ready",
  warning: "Needs attention",
  blocked: "Blocked",
} as const;

export function ReadinessPanel() {
  const { t } = useTranslation();
  const { overall, gates } = useDictationReadiness();
  return (
    <section
      className="readiness-panel"
      aria-label={t("appSections.readiness.title", { defaultValue: "Dictation readiness" })}
    >
      <header className="readiness-panel__header">
        <h3>{t("appSections.readiness.title", { defaultValue: "Dictation readiness" })}</h3>
        <p>
          {t("appSections.readiness.description", {
            defaultValue: "Required permissions, speech model, and delivery status.",
          })}
        </p>
        <span className={`readiness-status readiness-status--${overall}`} data-testid="readiness-status">
          {t(`appSections.readiness.status.${overall}`, { defaultValue: STATUS[overall] })}
        </span>
      </header>
      <ul className="readiness-panel__gates">
        {gates.map((gate) => (
          <li
            key={gate.id}
            className={`readiness-gate readiness-gate--${gate.state}`}
            data-gate={gate.id}
            data-state={gate.state}
          >
            {gate.state === "blocked" ? (
              <XCircle size={16} aria-hidden="true" />
            ) : (
              <CheckCircle2 size={16} aria-hidden="true" />
            )}
            <strong>{gate.label}</strong>
            <span>{gate.detail}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
