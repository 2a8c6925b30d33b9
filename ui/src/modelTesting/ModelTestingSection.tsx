// The testing page: the built-in benchmark results as read-only leaderboards, one tab a suite.
import { Fragment, useState } from "react";
import { useTranslation } from "react-i18next";
import { ArrowDown, ArrowUp, ArrowUpDown, ChevronDown, ChevronRight } from "lucide-react";
import { ActionButton } from "../components/ActionButton";
import { EmptyState } from "../components/SmallParts";
import { ProviderIcon } from "../providers/ProviderIcon";
import { resolveIconProvider } from "../providers/providerNames";
import { openModelHubAt } from "../utils/modelHub";
import { handleTabListKeys } from "../utils/tabListKeys";
import {
  STATUSES,
  SUITES,
  detailId,
  headerHelp,
  metricLabels,
  nextSort,
  realTimePlus,
  sameColumn,
  sortRows,
  suiteRows,
  tintFor,
  type LeaderboardRow,
  type SortColumn,
  type SortState,
} from "./leaderboard";
import "./modelTesting.css";

const capitalised = (text: string) => text.replace(/\b\w/g, (c) => c.toUpperCase());

export function ModelTestingSection() {
  const { t } = useTranslation();
  const [selected, setSelected] = useState("stt");
  const suite = SUITES.find((s) => s.id === selected) ?? SUITES[0];
  return (
    <div className="settings-section model-testing">
      <div className="model-testing__top">
        <div
          role="tablist"
          aria-label={t("testing.tabs.label", { defaultValue: "Benchmark suites" })}
          className="model-testing__tabs"
          onKeyDown={(e) => handleTabListKeys(e, true, document.dir === "rtl" ? "rtl" : "ltr")}
        >
          {SUITES.map((s) => {
            const tooltip = [
              s.run.suite,
              s.run.corpus,
              t("testing.evidenceLabel", {
                defaultValue: "{{tier}} evidence · methodology {{version}}",
                tier: s.run.evidenceTier ?? "unclassified",
                version: s.run.methodologyVersion,
              }),
              s.run.limitations,
            ].join("\n");
            return (
              <button
                key={s.id}
                type="button"
                role="tab"
                id={`model-testing-tab-${s.id}`}
                aria-controls={`model-testing-panel-${s.id}`}
                aria-selected={s.id === suite.id}
                tabIndex={s.id === suite.id ? 0 : -1}
                title={tooltip}
                className={s.id === suite.id ? "model-testing__tab model-testing__tab--selected" : "model-testing__tab"}
                onClick={() => setSelected(s.id)}
              >
                {t(`testing.tabs.${s.labelKey}`, { defaultValue: s.label })}
              </button>
            );
          })}
        </div>
        <ActionButton variant="outline" size="sm" onClick={() => void openModelHubAt(suite.hubTab, suite.scope)}>
          {t("testing.manageInHub", { defaultValue: "Manage in Model Hub" })}
        </ActionButton>
      </div>
      <div role="tabpanel" id={`model-testing-panel-${suite.id}`} aria-labelledby={`model-testing-tab-${suite.id}`}>
        <h3 className="model-testing__title">
          {suite.run.suite}: {suite.run.corpus}
          {suite.run.limitations ? ` ${suite.run.limitations}` : ""}
        </h3>
        <SuiteLeaderboard key={suite.id} suiteId={suite.id} />
      </div>
    </div>
  );
}

function SuiteLeaderboard({ suiteId }: { suiteId: string }) {
  const { t, i18n } = useTranslation();
  const suite = SUITES.find((s) => s.id === suiteId)!;
  const { ranked, unranked } = suiteRows(suite, i18n.language || "en");
  return (
    <div className="suite-leaderboard" data-testid="suite-leaderboard">
      {suite.run.evidenceTier === "legacy" && (
        <p role="status" className="suite-leaderboard__note">
          {t("testing.legacyMethodology", {
            defaultValue:
              "Legacy methodology result. Keep this historical ranking for context; rerun the complete v2 suite before comparing it with new results.",
          })}
        </p>
      )}
      {ranked.length > 0 ? (
        <LeaderboardTable rows={ranked} guide={suite.run.metricGuide} compact={false} />
      ) : (
        <EmptyState
          title={t("testing.empty.title", { defaultValue: "No ranked results" })}
          description={t("testing.empty.description", {
            defaultValue: "Run the benchmark to populate this leaderboard.",
          })}
        />
      )}
      {unranked.length > 0 && (
        <section className="suite-leaderboard__unranked" data-testid="unranked">
          <h4>{t("testing.notRanked.title", { defaultValue: "Blocked / unranked" })}</h4>
          <p>
            {t("testing.notRanked.description", {
              defaultValue:
                "Rows stay out of rankings until full benchmark results exist. Blocked rows need runtime or download validation.",
            })}
          </p>
          <LeaderboardTable rows={unranked} guide={suite.run.metricGuide} compact />
        </section>
      )}
    </div>
  );
}

const RANK_TONES = ["", "gold", "silver", "bronze"];

function LeaderboardTable({
  rows,
  guide,
  compact,
}: {
  rows: LeaderboardRow[];
  guide: readonly string[];
  compact: boolean;
}) {
  const { t, i18n } = useTranslation();
  const [sort, setSort] = useState<SortState>({ column: "rank", ascending: true });
  const [open, setOpen] = useState<Set<string>>(new Set());
  const labels = metricLabels(rows);
  const sorted = sortRows(rows, sort, i18n.language || "en");
  const n = Math.max(1, labels.length);
  const modelWidth = labels.length >= 5 ? 27 : 32;
  const metricWidth = Math.max(7, (80 - modelWidth) / n);
  const columnValues = (label: string) => rows.map((r) => r.metrics.find((m) => m.label === label)?.value ?? "n/a");
  const toggle = (label: string) =>
    setOpen((o) => {
      const next = new Set(o);
      if (next.has(label)) next.delete(label);
      else next.add(label);
      return next;
    });
  const header = (column: SortColumn, label: string, help: string, width: number) => {
    const active =
      sameColumn(sort.column, column) &&
      (typeof column === "string" || labels.includes((column as { metric: string }).metric));
    const Mark = active ? (sort.ascending ? ArrowUp : ArrowDown) : ArrowUpDown;
    return (
      <th
        key={label}
        style={{ width: `${width}%` }}
        aria-sort={active ? (sort.ascending ? "ascending" : "descending") : undefined}
      >
        <button type="button" title={help} onClick={() => setSort((s) => nextSort(s, column))}>
          {label} <Mark size={12} aria-hidden="true" />
        </button>
      </th>
    );
  };
  const help = (label: string, fallback: string) => headerHelp(label, guide) ?? fallback;
  return (
    <div className="leaderboard">
      <table className="leaderboard__table">
        <thead>
          <tr>
            {header(
              "rank",
              t("testing.table.rank", { defaultValue: "Rank" }),
              help(
                "Rank",
                t("testing.table.help.metric", {
                  defaultValue: "{{label}}: click to sort this benchmark column.",
                  label: "Rank",
                }),
              ),
              8,
            )}
            {header(
              "model",
              t("testing.table.model", { defaultValue: "Model" }),
              help(
                "Model",
                t("testing.table.help.model", { defaultValue: "Model: benchmarked model or engine name." }),
              ),
              modelWidth,
            )}
            {header(
              "status",
              t("testing.table.status", { defaultValue: "Status" }),
              help(
                "Status",
                t("testing.table.help.status", {
                  defaultValue:
                    "Status: tested models have full benchmark results; other states explain readiness or blockers.",
                }),
              ),
              12,
            )}
            {labels.map((label) =>
              header(
                { metric: label },
                t(`testing.metrics.${label}`, { defaultValue: label }),
                help(
                  label,
                  t("testing.table.help.metric", {
                    defaultValue: "{{label}}: click to sort this benchmark column.",
                    label,
                  }),
                ),
                metricWidth,
              ),
            )}
          </tr>
        </thead>
        <tbody>
          {sorted.map((row) => {
            const isOpen = open.has(row.label);
            const [, tone] = STATUSES[row.status] ?? [row.status, "muted"];
            return (
              <Fragment key={row.label}>
                <tr className="leaderboard__row" data-testid="leaderboard-row" onClick={() => toggle(row.label)}>
                  <td>
                    {row.rank !== null ? (
                      <span
                        className={`rank-badge rank-badge--${RANK_TONES[row.rank] || "plain"}`}
                        aria-label={`Rank ${row.rank}`}
                      >
                        #{row.rank}
                      </span>
                    ) : (
                      <span aria-label="Unranked">—</span>
                    )}
                  </td>
                  <td>
                    <button
                      type="button"
                      className="leaderboard__model"
                      aria-expanded={isOpen}
                      aria-controls={detailId(row.label)}
                      onClick={(e) => {
                        e.stopPropagation();
                        toggle(row.label);
                      }}
                    >
                      {isOpen ? (
                        <ChevronDown size={12} aria-hidden="true" />
                      ) : (
                        <ChevronRight size={12} aria-hidden="true" />
                      )}
                      <ProviderIcon
                        providerId={resolveIconProvider(`${row.label} ${row.modelId}`, row.providerId)}
                        size="sm"
                      />
                      {row.label}
                    </button>
                  </td>
                  <td>
                    <span className={`status-chip status-chip--${tone}`}>{capitalised(row.statusLabel)}</span>
                  </td>
                  {labels.map((label) => {
                    const value = row.metrics.find((m) => m.label === label)?.value;
                    if (value === undefined)
                      return (
                        <td key={label}>
                          <span className="leaderboard__na">
                            {t("testing.metrics.notAvailable", { defaultValue: "n/a" })}
                          </span>
                        </td>
                      );
                    const tint = tintFor(value, label, columnValues(label));
                    return (
                      <td key={label}>
                        <span
                          className={tint ? `metric-pill metric-pill--${tint}` : "metric-pill"}
                          data-tint={tint ?? undefined}
                        >
                          {value}
                        </span>
                        {realTimePlus(value, label) && <span className="realtime-badge">Real-time+</span>}
                      </td>
                    );
                  })}
                </tr>
                {isOpen && (
                  <tr id={detailId(row.label)} className="leaderboard__detail">
                    <td colSpan={3 + labels.length}>
                      <div
                        className={
                          compact
                            ? "leaderboard__detail-body leaderboard__detail-body--compact"
                            : "leaderboard__detail-body"
                        }
                      >
                        <p>
                          {row.notes ?? t("testing.table.noNotes", { defaultValue: "No additional benchmark notes." })}
                        </p>
                        {row.footer && <p className="leaderboard__footer">{row.footer}</p>}
                      </div>
                    </td>
                  </tr>
                )}
              </Fragment>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
