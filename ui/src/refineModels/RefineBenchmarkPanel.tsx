// The fixed refine benchmark beside the refine model list.
import { useTranslation } from "react-i18next";
import type { RefineModelDescriptor } from "../bindings/types";
import {
  REFINE_BENCHMARK,
  REFINE_BENCHMARK_ROWS,
  findRefineBenchmark,
  type RefineBenchmarkRow,
} from "./refineBenchmark";

const percent = (value: number | undefined) => (value === undefined ? "n/a" : `${(value * 100).toFixed(1)}%`);
const ms = (value: number | undefined) => (value === undefined ? "n/a" : `${value} ms`);

function ResultCard({ row, full }: { row: RefineBenchmarkRow; full: boolean }) {
  const { t } = useTranslation();
  const tested = row.status === "tested";
  return (
    <div className="refine-bench__card">
      <strong>
        {row.rank !== null ? `#${row.rank}` : "—"} {row.label}
      </strong>
      <span>
        {tested
          ? t("settings.refineModels.bench.tested", { defaultValue: "Tested" })
          : t("settings.refineModels.bench.pending", { defaultValue: "Pending" })}
      </span>
      {tested && (
        <span>
          Pass {row.passed}/{row.totalCases} · Sim {percent(row.averageSimilarity)} · p50 {ms(row.latencyP50Ms)}
        </span>
      )}
      {full && row.notes && <p>{row.notes}</p>}
      {full && (
        <p>
          {t("settings.refineModels.bench.profile", {
            defaultValue: "Prompt profile: {{profile}}.",
            profile: row.promptProfile,
          })}
        </p>
      )}
      {full && tested && (
        <p>
          {row.errors === 1
            ? t("settings.refineModels.bench.errorsOne", { defaultValue: "{{count}} timeout or API error.", count: 1 })
            : t("settings.refineModels.bench.errors", {
                defaultValue: "{{count}} timeout or API errors.",
                count: row.errors ?? 0,
              })}
        </p>
      )}
    </div>
  );
}

export function RefineBenchmarkPanel({ models }: { models: readonly RefineModelDescriptor[] }) {
  const { t } = useTranslation();
  const testedRows = REFINE_BENCHMARK_ROWS.filter((r) => r.status === "tested");
  const best = Math.max(...testedRows.map((r) => r.passRate ?? 0));
  const active = models
    .filter((m) => m.active && m.installed)
    .map((m) => findRefineBenchmark(m.runtime_model_id))
    .find(Boolean);
  const listed = models
    .map((m) => findRefineBenchmark(m.runtime_model_id))
    .filter((r, i, all): r is RefineBenchmarkRow => !!r && all.indexOf(r) === i)
    .sort((a, b) => (a.rank ?? Infinity) - (b.rank ?? Infinity))
    .slice(0, 8);
  return (
    <aside
      className="refine-bench"
      aria-label={t("settings.refineModels.bench.title", { defaultValue: "LLM test results" })}
    >
      <h3>{t("settings.refineModels.bench.title", { defaultValue: "LLM test results" })}</h3>
      <p>{t("settings.refineModels.bench.subtitle", { defaultValue: "Real-world post-process benchmark" })}</p>
      <p>
        {t("settings.refineModels.bench.testedCount", { defaultValue: "Tested" })}: {testedRows.length} ·{" "}
        {t("settings.refineModels.bench.bestPass", { defaultValue: "Best pass" })}: {percent(best)}
      </p>
      <p>{REFINE_BENCHMARK.suite}</p>
      <p>{REFINE_BENCHMARK.corpus}</p>
      <p>
        {t("settings.refineModels.bench.timeout", {
          defaultValue: "10s timeout per case; full reports in {{path}}.",
          path: REFINE_BENCHMARK.reportPath,
        })}
      </p>
      <h4>{t("settings.refineModels.bench.active", { defaultValue: "Active model" })}</h4>
      {active && <ResultCard row={active} full />}
      <h4>{t("settings.refineModels.bench.ranking", { defaultValue: "Ranking" })}</h4>
      {listed.length === 0 ? (
        <p>
          {t("settings.refineModels.bench.empty", {
            defaultValue: "Results appear here after a local LLM benchmark covers matching models.",
          })}
        </p>
      ) : (
        listed.map((row) => <ResultCard key={row.label} row={row} full={false} />)
      )}
    </aside>
  );
}
