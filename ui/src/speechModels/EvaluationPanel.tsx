// The benchmark results beside the model list: the figures, the active model's result and a ranking.
import { useTranslation } from "react-i18next";
import type { ModelInfo } from "../bindings/types";
import type { RecognitionRow } from "../benchmarks/benchmarkTypes";
import { findRecognitionBenchmark, RECOGNITION_BENCHMARK } from "../benchmarks/recognitionResults";

const RANKING_SIZE = 8;

export interface ModelResult {
  model: ModelInfo;
  result: RecognitionRow;
}

/** Value × 100 with one decimal and "%", or "n/a". */
export function percent(value: number | undefined): string {
  return value === undefined || !Number.isFinite(value) ? "n/a" : `${(value * 100).toFixed(1)}%`;
}

/** The listed models that have a result, by rank (unranked last), then name. */
export function rankedResults(models: readonly ModelInfo[]): ModelResult[] {
  return models
    .flatMap((model) => {
      const result = findRecognitionBenchmark(model.id);
      return result ? [{ model, result }] : [];
    })
    .sort(
      (a, b) => (a.result.rank ?? Infinity) - (b.result.rank ?? Infinity) || a.model.name.localeCompare(b.model.name),
    );
}

type Text = (key: string, fallback: string) => string;

function badgeOf(result: RecognitionRow, text: Text): string {
  if (result.status === "tested") return result.rank !== undefined ? `#${result.rank}` : text("tested", "Tested");
  return result.status === "blocked" ? text("blocked", "Blocked") : text("pending", "Pending");
}

function useEvaluationText(): Text {
  const { t } = useTranslation();
  return (key, fallback) => t(`modelHub.speech.evaluation.${key}`, { defaultValue: fallback });
}

function ResultCard({ entry, compact, heading }: { entry: ModelResult; compact: boolean; heading?: string }) {
  const text = useEvaluationText();
  const { model, result } = entry;
  const p50 = result.latencyP50Ms !== undefined ? `${result.latencyP50Ms} ms` : "n/a";
  return (
    <article className="evaluation-card" aria-label={heading ?? model.name}>
      {heading && <p className="evaluation-card__heading">{heading}</p>}
      <header>
        <strong>{model.name}</strong>
        <span className="speech-models__badge">{badgeOf(result, text)}</span>
      </header>
      {result.status === "tested" && (
        <dl className="evaluation-card__figures">
          <div>
            <dt>{text("wer", "WER")}</dt>
            <dd>{percent(result.averageWer)}</dd>
          </div>
          <div>
            <dt>{text("match", "Match")}</dt>
            <dd>{`${result.normalizedMatches ?? 0}/${result.totalCases ?? 0}`}</dd>
          </div>
          {!compact && (
            <div>
              <dt>{text("p50", "p50")}</dt>
              <dd>{p50}</dd>
            </div>
          )}
        </dl>
      )}
      {result.notes && <p className="evaluation-card__notes">{result.notes}</p>}
    </article>
  );
}

export function EvaluationPanel({ models, currentModel }: { models: readonly ModelInfo[]; currentModel: string }) {
  const text = useEvaluationText();
  const ranked = rankedResults(models);
  const tested = ranked.filter((entry) => entry.result.status === "tested");
  const wers = tested.map((entry) => entry.result.averageWer).filter((wer): wer is number => wer !== undefined);
  const active = ranked.find((entry) => entry.model.id === currentModel);
  return (
    <aside className="evaluation-panel" aria-label={text("title", "STT test results")}>
      <p className="evaluation-panel__eyebrow">{text("title", "STT test results")}</p>
      <h3>{text("heading", "Real-world benchmark")}</h3>
      <dl className="evaluation-panel__figures">
        <div>
          <dt>{text("tested", "Tested")}</dt>
          <dd>{tested.length}</dd>
        </div>
        <div>
          <dt>{text("bestWer", "Best WER")}</dt>
          <dd>{percent(wers.length > 0 ? Math.min(...wers) : undefined)}</dd>
        </div>
      </dl>
      <p className="evaluation-panel__suite">{RECOGNITION_BENCHMARK.suite}</p>
      <p className="evaluation-panel__corpus">{RECOGNITION_BENCHMARK.corpus}</p>
      {active && <ResultCard entry={active} compact={false} heading={text("activeModel", "Active model")} />}
      <h4>{text("ranking", "Ranking")}</h4>
      {ranked.length === 0 ? (
        <p>{text("empty", "Results will appear after the local benchmark finishes.")}</p>
      ) : (
        <div className="evaluation-panel__ranking" data-testid="evaluation-ranking">
          {ranked.slice(0, RANKING_SIZE).map((entry) => (
            <ResultCard key={entry.model.id} entry={entry} compact />
          ))}
        </div>
      )}
    </aside>
  );
}
