import { useState } from "react";
import { useTranslation } from "react-i18next";
import { CheckCircle2, TriangleAlert, XCircle } from "lucide-react";
import { ActionButton } from "../../components/ActionButton";
import { StatTile } from "../Cards";
import { Notice } from "../Notice";
import { copyText } from "./clipboard";
import { reportText, runHealthChecks, summarize, type HealthCheckResult } from "./healthChecks";

const MARKS = { ok: CheckCircle2, warning: TriangleAlert, error: XCircle };
const OVERALL = { healthy: "Healthy", warning: "Needs attention", error: "Errors found" };

export function FeatureHealthReport() {
  const { t } = useTranslation();
  const [results, setResults] = useState<HealthCheckResult[] | null>(null);
  const [ranAt, setRanAt] = useState<Date | null>(null);
  const [running, setRunning] = useState(false);
  const [copied, setCopied] = useState(false);
  const text = (key: string, english: string, values = {}) =>
    t(`settings.diagnostics.featureHealth.${key}`, { defaultValue: english, ...values });

  const run = async () => {
    setRunning(true);
    setCopied(false);
    setResults(await runHealthChecks());
    setRanAt(new Date());
    setRunning(false);
  };
  const copy = async () => {
    if (results) setCopied(await copyText(reportText(results, new Date())));
  };
  const summary = results && summarize(results);
  return (
    <div className="health-report">
      <header>
        <strong>{text("title", "Feature health report")}</strong>
        <p>
          {text(
            "description",
            "Checks settings, audio, models, history, local API, speech output, and app-awareness without changing user data.",
          )}
        </p>
        <ActionButton size="sm" disabled={running} onClick={() => void run()}>
          {running ? text("running", "Checking...") : text("run", "Run checks")}
        </ActionButton>
        <ActionButton size="sm" variant="secondary" disabled={!results} onClick={() => void copy()}>
          {copied ? text("copied", "Copied") : text("copy", "Copy report")}
        </ActionButton>
      </header>
      {!summary || !results ? (
        <Notice variant="info">
          {text("empty", "Run checks to see which features are available, degraded, or failing.")}
        </Notice>
      ) : (
        <>
          <div className="stat-tiles" data-testid="health-summary">
            <StatTile
              label={text("summary.overall", "Overall")}
              value={text(`overall.${summary.overall}`, OVERALL[summary.overall])}
            />
            <StatTile tone="success" label={text("summary.ok", "OK")} value={String(summary.ok)} />
            <StatTile tone="warning" label={text("summary.warnings", "Warnings")} value={String(summary.warnings)} />
            <StatTile tone="neutral" label={text("summary.errors", "Errors")} value={String(summary.errors)} />
          </div>
          <ul className="health-report__rows">
            {results.map((result) => {
              const Mark = MARKS[result.status];
              return (
                <li key={result.id} data-check={result.id} data-status={result.status}>
                  <Mark size={14} aria-hidden="true" />
                  <strong>{result.label}</strong>
                  <span>{text("elapsedMs", "{{ms}} ms", { ms: result.elapsedMs })}</span>
                  <p>{result.detail}</p>
                  {result.error && <code className="health-report__error">{result.error}</code>}
                </li>
              );
            })}
          </ul>
          {ranAt && <p>{text("lastRun", "Last run: {{time}}", { time: ranAt.toLocaleString() })}</p>}
        </>
      )}
    </div>
  );
}
