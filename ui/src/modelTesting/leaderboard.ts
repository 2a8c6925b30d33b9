// The leaderboards of the testing page: rows built from each suite's results, value texts,
// the sort and the colour scale.
import {
  FILE_ASR_BENCHMARK,
  OCR_BENCHMARK,
  SPEAKER_ISOLATION_BENCHMARK,
  CREATIVE_AUDIO_BENCHMARK,
} from "../benchmarks/analysisResults";
import type { BenchmarkRun } from "../benchmarks/benchmarkTypes";
import { RECOGNITION_BENCHMARK } from "../benchmarks/recognitionResults";
import { EXPRESSIVE_TTS_BENCHMARK, TTS_BENCHMARK, VOICE_CLONING_BENCHMARK } from "../benchmarks/speechSynthesisResults";
import { REFINE_BENCHMARK, REFINE_BENCHMARK_ROWS } from "../refineModels/refineBenchmark";
import type { ModelHubTab } from "../utils/modelHub";

export interface Metric {
  label: string;
  value: string;
}

export interface LeaderboardRow {
  rank: number | null;
  label: string;
  modelId: string;
  providerId?: string;
  status: string;
  statusLabel: string;
  notes: string | null;
  metrics: Metric[];
  footer: string | null;
}

export const STATUSES: Record<string, [label: string, tone: string]> = {
  tested: ["tested", "success"],
  pending: ["pending", "warning"],
  blocked: ["blocked", "danger"],
  failed: ["failed", "danger"],
  download_required: ["download required", "info"],
  runtime_ready: ["runtime ready", "accent"],
  not_applicable: ["off", "muted"],
};

// ---- Value texts ----
export const percent = (v: number | undefined | null) =>
  v === undefined || v === null ? "n/a" : `${(v * 100).toFixed(1)}%`;
export const millis = (v: number | undefined | null) => (v === undefined || v === null ? "n/a" : `${v} ms`);
export const score = (v: number | undefined | null) => (v === undefined || v === null ? "n/a" : v.toFixed(1));
export const count = (a: number | undefined | null, b: number | undefined | null) =>
  a === undefined || a === null || b === undefined || b === null ? "n/a" : `${a}/${b}`;
export function speed(r: number | undefined | null): string {
  if (r === undefined || r === null || !Number.isFinite(r) || r <= 0) return "n/a";
  const t = 1 / r;
  const times = t >= 100 ? t.toFixed(0) : t >= 10 ? t.toFixed(1) : t.toFixed(2);
  return `${times}× (RTF ${r.toFixed(2)})`;
}
const CONTROL: Record<string, string> = {
  instruction_prompt: "Prompt",
  expressiveness_controls: "Controls",
  text_only: "Text only",
};
export const control = (v: string | undefined) => (v && CONTROL[v]) || "n/a";

// ---- External listener-preference context ----
const SHARED_CAVEAT =
  "External provider-voice arena result for the upstream model family; Wim Dax's local MLX precision and voice path are not the hosted provider path.";
interface Arena {
  modelName: string;
  elo: number;
  globalRank: number;
  appearances: number;
  caveat: string;
}
const ARENA_ENTRIES: [string[], Arena][] = [
  [
    ["kokoro-82m", "kokoro-82m-v1.0"],
    {
      modelName: "Kokoro 82M v1.0",
      elo: 1060.12,
      globalRank: 56,
      appearances: 5612,
      caveat:
        "External provider-voice arena result for the upstream model family; local runtime, quantization, voice, memory, and latency differ.",
    },
  ],
  [
    ["fish-audio-s2-pro", "fish-audio-s2-pro-8bit"],
    { modelName: "Fish Audio S2 Pro", elo: 1124.55, globalRank: 28, appearances: 2199, caveat: SHARED_CAVEAT },
  ],
  [
    ["voxtral-tts-4b", "voxtral-tts-4b-4bit"],
    { modelName: "Voxtral TTS", elo: 1081.73, globalRank: 42, appearances: 2160, caveat: SHARED_CAVEAT },
  ],
];
const arenaFor = (modelId: string) => ARENA_ENTRIES.find(([ids]) => ids.includes(modelId))?.[1];

function withArena(row: LeaderboardRow, ownModelId: string, locale: string): LeaderboardRow {
  const arena = arenaFor(ownModelId);
  if (!arena) return row;
  const text = `External context — Artificial Analysis provider-voice leaderboard, retrieved 2026-08-27: Elo ${arena.elo.toFixed(2)}, global rank #${arena.globalRank}, ${arena.appearances.toLocaleString(locale)} samples. ${arena.caveat}`;
  return {
    ...row,
    metrics: [...row.metrics, { label: "AA Elo (external)", value: `${Math.round(arena.elo)} (#${arena.globalRank})` }],
    notes: row.notes ? `${row.notes} ${text}` : text,
  };
}

// ---- Suites ----
type Source = Record<string, unknown> & { label: string; status: string; rank?: number | null; notes?: string };
const num = (row: Source, key: string) => row[key] as number | undefined;
const str = (row: Source, key: string) => row[key] as string | undefined;

function categories(row: Source): string | null {
  const parts = [];
  if (row.strongestCategory) parts.push(`Strongest: ${row.strongestCategory}`);
  if (row.weakestCategory) parts.push(`Weakest: ${row.weakestCategory}`);
  return parts.length ? parts.join(" · ") : null;
}

interface SuiteDef {
  id: string;
  labelKey: string;
  label: string;
  hubTab: ModelHubTab;
  scope?: string;
  run: Omit<BenchmarkRun<unknown>, "results">;
  rows: readonly Source[];
  build: (
    row: Source,
    tested: boolean,
    locale: string,
  ) => Omit<LeaderboardRow, "rank" | "label" | "status" | "statusLabel" | "notes"> & { notes?: string | null };
}

const ttsIds = (row: Source) => ({
  modelId: str(row, "appModelId") || str(row, "modelId") || "",
  providerId: str(row, "providerId"),
});

export const SUITES: readonly SuiteDef[] = [
  {
    id: "stt",
    labelKey: "stt",
    label: "Live STT",
    hubTab: "stt",
    run: RECOGNITION_BENCHMARK,
    rows: RECOGNITION_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      modelId: str(r, "modelId") ?? "",
      metrics: tested
        ? [
            { label: "WER", value: percent(num(r, "averageWer")) },
            { label: "Match", value: count(num(r, "normalizedMatches"), num(r, "totalCases")) },
            { label: "p50", value: millis(num(r, "latencyP50Ms")) },
            { label: "Speed", value: speed(num(r, "realTimeFactorP50")) },
          ]
        : [],
      footer: categories(r),
    }),
  },
  {
    id: "file-asr",
    labelKey: "fileAsr",
    label: "File ASR",
    hubTab: "analysis",
    scope: "analysis",
    run: FILE_ASR_BENCHMARK,
    rows: FILE_ASR_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      modelId: str(r, "modelId") ?? "",
      metrics: tested
        ? [
            { label: "WER", value: percent(num(r, "averageWer")) },
            { label: "Latency", value: millis(num(r, "latencyMs")) },
            { label: "Speed", value: speed(num(r, "realTimeFactor")) },
            { label: "Device", value: str(r, "device") || "n/a" },
          ]
        : [],
      footer: null,
    }),
  },
  {
    id: "speaker-isolation",
    labelKey: "speakerIsolation",
    label: "Speaker Isolation",
    hubTab: "analysis",
    scope: "analysis",
    run: SPEAKER_ISOLATION_BENCHMARK,
    rows: (SPEAKER_ISOLATION_BENCHMARK.results as unknown as Source[]).filter((r) => r.status !== "not_applicable"),
    build: (r, tested) => ({
      modelId: str(r, "modelId") ?? "",
      metrics: tested
        ? [
            { label: "DER", value: percent(num(r, "diarizationErrorRate")) },
            { label: "Speakers", value: count(num(r, "detectedSpeakers"), num(r, "expectedSpeakers")) },
            { label: "Turns", value: count(num(r, "detectedTurns"), num(r, "expectedTurns")) },
            { label: "Latency", value: millis(num(r, "latencyMs")) },
          ]
        : [],
      footer: tested
        ? `Coverage: ${percent(num(r, "coverage"))} · Confusion: ${percent(num(r, "confusionRate"))} · Device: ${str(r, "device") || "n/a"}`
        : null,
    }),
  },
  {
    id: "screen-ocr",
    labelKey: "screenOcr",
    label: "Screen OCR",
    hubTab: "ocr",
    run: OCR_BENCHMARK,
    rows: OCR_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      modelId: str(r, "engineId") ?? "",
      metrics: tested
        ? [
            { label: "Score", value: score(num(r, "score")) },
            { label: "Pass", value: count(num(r, "passedCases"), num(r, "totalCases")) },
            { label: "Phrases", value: count(num(r, "matchedPhrases"), num(r, "totalPhrases")) },
            { label: "Latency", value: millis(num(r, "averageLatencyMs")) },
            { label: "Confidence", value: percent(num(r, "averageConfidence")) },
          ]
        : [],
      footer: categories(r),
    }),
  },
  {
    id: "llm",
    labelKey: "llm",
    label: "LLM",
    hubTab: "llm",
    run: REFINE_BENCHMARK,
    rows: REFINE_BENCHMARK_ROWS as unknown as Source[],
    build: (r, tested) => ({
      modelId: (r.modelIds as string[])[0] ?? "",
      providerId: "ollama",
      metrics: tested
        ? [
            { label: "Pass", value: count(num(r, "passed"), num(r, "totalCases")) },
            { label: "Similarity", value: percent(num(r, "averageSimilarity")) },
            { label: "p50", value: millis(num(r, "latencyP50Ms")) },
            {
              label: "Fallback",
              value: count((num(r, "blockedCandidates") ?? 0) + (num(r, "driftFallbacks") ?? 0), num(r, "totalCases")),
            },
            { label: "Profile", value: str(r, "promptProfile") || "n/a" },
          ]
        : [],
      footer: categories(r),
    }),
  },
  {
    id: "tts",
    labelKey: "tts",
    label: "TTS",
    hubTab: "tts",
    run: TTS_BENCHMARK,
    rows: TTS_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      ...ttsIds(r),
      metrics: tested
        ? [
            { label: "Score", value: score(num(r, "score")) },
            { label: "Pass", value: count(num(r, "passedCases"), num(r, "sampleCount")) },
            { label: "ASR WER", value: percent(num(r, "asrAverageWer")) },
            { label: "p50", value: millis(num(r, "latencyP50Ms")) },
            { label: "Speed", value: speed(num(r, "realTimeFactorP50")) },
          ]
        : [{ label: "Pass", value: count(num(r, "passedCases"), num(r, "sampleCount")) }],
      footer: null,
    }),
  },
  {
    id: "tts-style",
    labelKey: "ttsStyle",
    label: "TTS Style",
    hubTab: "tts",
    run: EXPRESSIVE_TTS_BENCHMARK,
    rows: EXPRESSIVE_TTS_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      ...ttsIds(r),
      metrics: tested
        ? [
            { label: "Score", value: score(num(r, "score")) },
            { label: "Style", value: percent(num(r, "styleProxy")) },
            { label: "ASR WER", value: percent(num(r, "asrAverageWer")) },
            { label: "p50", value: millis(num(r, "latencyP50Ms")) },
            { label: "Control", value: control(str(r, "styleCapability")) },
          ]
        : [],
      footer: tested
        ? `Pass: ${count(num(r, "passedCases"), num(r, "sampleCount"))} · Speed: ${speed(num(r, "realTimeFactorP50"))} · Listener preference: ${percent(num(r, "listenerPreference"))}`
        : null,
    }),
  },
  {
    id: "tts-voice-clone",
    labelKey: "ttsVoiceClone",
    label: "Voice Cloning",
    hubTab: "tts",
    run: VOICE_CLONING_BENCHMARK,
    rows: VOICE_CLONING_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      ...ttsIds(r),
      metrics: tested
        ? [
            { label: "Score", value: score(num(r, "score")) },
            { label: "Clone", value: percent(num(r, "cloneSimilarity")) },
            { label: "ASR WER", value: percent(num(r, "asrAverageWer")) },
            { label: "p50", value: millis(num(r, "latencyP50Ms")) },
            { label: "Speed", value: speed(num(r, "realTimeFactorP50")) },
          ]
        : [],
      footer: tested
        ? `Pass: ${count(num(r, "passedCases"), num(r, "sampleCount"))} · Listener preference: ${percent(num(r, "listenerPreference"))}`
        : null,
    }),
  },
  {
    id: "creative-audio",
    labelKey: "creativeAudio",
    label: "Creative Audio",
    hubTab: "creative_audio",
    scope: "creative_audio",
    run: CREATIVE_AUDIO_BENCHMARK,
    rows: CREATIVE_AUDIO_BENCHMARK.results as unknown as Source[],
    build: (r, tested) => ({
      modelId: str(r, "modelId") ?? "",
      providerId: str(r, "providerId"),
      metrics: tested
        ? [
            { label: "Score", value: score(num(r, "score")) },
            { label: "Pass", value: count(num(r, "passedCases"), num(r, "sampleCount")) },
            { label: "p50", value: millis(num(r, "latencyP50Ms")) },
            { label: "Speed", value: speed(num(r, "realTimeFactorP50")) },
            { label: "Duration", value: percent(num(r, "durationAccuracy")) },
            { label: "Audio", value: percent(num(r, "audioHealth")) },
          ]
        : [{ label: "Pass", value: count(num(r, "passedCases"), num(r, "sampleCount")) }],
      footer: null,
    }),
  },
];

const ARENA_SUITES = new Set(["tts", "tts-style", "tts-voice-clone"]);

/** The suite's ranked and unranked rows, built. */
export function suiteRows(suite: SuiteDef, locale = "en"): { ranked: LeaderboardRow[]; unranked: LeaderboardRow[] } {
  const build = (r: Source): LeaderboardRow => {
    const tested = r.status === "tested";
    const built = suite.build(r, tested, locale);
    const row: LeaderboardRow = {
      rank: typeof r.rank === "number" ? r.rank : null,
      label: r.label,
      status: r.status,
      statusLabel: STATUSES[r.status]?.[0] ?? r.status,
      notes: r.notes || null,
      modelId: built.modelId,
      providerId: built.providerId,
      metrics: built.metrics,
      footer: built.footer,
    };
    return ARENA_SUITES.has(suite.id) && tested ? withArena(row, str(r, "modelId") ?? "", locale) : row;
  };
  const isRanked = (r: Source) => r.status === "tested" && typeof r.rank === "number";
  const ranked = suite.rows
    .filter(isRanked)
    .sort((a, b) => (a.rank as number) - (b.rank as number) || a.label.localeCompare(b.label))
    .map(build);
  const unranked = suite.rows
    .filter((r) => !isRanked(r))
    .map(build)
    .map((row) => ({ ...row, rank: null }));
  return { ranked, unranked };
}

// ---- Parsing, preference, colour ----
export function parseMetricValue(text: string): number | null {
  const t = text.trim().toLowerCase();
  if (!t || t === "n/a") return null;
  const pair = t.match(/^(-?\d+(?:\.\d+)?)\s*\/\s*(-?\d+(?:\.\d+)?)/);
  if (pair) {
    const [a, b] = [Number(pair[1]), Number(pair[2])];
    return b === 0 ? a : a / b;
  }
  const first = t.match(/-?\d+(?:\.\d+)?/);
  return first ? Number(first[0]) : null;
}

const LOWER = ["wer", "der", "latency", "p50", "p95", "rtf", "fallback", "confusion"];
const HIGHER = [
  "score",
  "pass",
  "match",
  "similarity",
  "confidence",
  "clone",
  "style",
  "coverage",
  "listener preference",
  "phrases",
  "speakers",
  "turns",
  "speed",
  "elo",
];
export type Preference = "lower" | "higher" | "neutral";
export function metricPreference(label: string): Preference {
  const l = label.trim().toLowerCase();
  if (LOWER.some((w) => l.includes(w))) return "lower";
  if (HIGHER.some((w) => l.includes(w))) return "higher";
  return "neutral";
}

export type Tint = "success" | "warning" | "danger" | null;
export function tintFor(value: string, label: string, column: readonly string[]): Tint {
  const preference = metricPreference(label);
  const v = parseMetricValue(value);
  if (preference === "neutral" || v === null) return null;
  const numbers = column.map(parseMetricValue).filter((n): n is number => n !== null);
  const least = Math.min(...numbers);
  const greatest = Math.max(...numbers);
  const standing =
    greatest === least
      ? 1
      : Math.min(
          1,
          Math.max(0, preference === "lower" ? (greatest - v) / (greatest - least) : (v - least) / (greatest - least)),
        );
  if (standing >= 0.78) return "success";
  if (standing <= 0.24) return "danger";
  return "warning";
}

export function realTimePlus(value: string, label: string): boolean {
  const found = value.match(/\brtf\s+(-?\d+(?:\.\d+)?)/i);
  if (found) {
    const n = Number(found[1]);
    return n > 0 && n < 1;
  }
  if (!label.toLowerCase().includes("rtf")) return false;
  const parsed = parseMetricValue(value);
  return parsed !== null && parsed < 1;
}

// ---- Sorting ----
export type SortColumn = "rank" | "model" | "status" | { metric: string };
export interface SortState {
  column: SortColumn;
  ascending: boolean;
}
export const sameColumn = (a: SortColumn, b: SortColumn) =>
  typeof a === "string" || typeof b === "string" ? a === b : a.metric === b.metric;

/** The sort after a click on `column`. */
export function nextSort(state: SortState, column: SortColumn): SortState {
  if (sameColumn(state.column, column)) return { column, ascending: !state.ascending };
  const descending = typeof column !== "string" && metricPreference(column.metric) === "higher";
  return { column, ascending: !descending };
}

const collator = (locale: string) => new Intl.Collator(locale);
const MISSING_RANK = Number.MAX_SAFE_INTEGER;
const metricOf = (row: LeaderboardRow, label: string) => row.metrics.find((m) => m.label === label)?.value;

export function sortRows(rows: readonly LeaderboardRow[], state: SortState, locale = "en"): LeaderboardRow[] {
  const columns = metricLabels(rows);
  const column = typeof state.column !== "string" && !columns.includes(state.column.metric) ? "rank" : state.column;
  const ascending = column === state.column ? state.ascending : true;
  const d = ascending ? 1 : -1;
  const c = collator(locale);
  const byLabel = (a: LeaderboardRow, b: LeaderboardRow) => c.compare(a.label, b.label);
  const compare = (a: LeaderboardRow, b: LeaderboardRow): number => {
    if (column === "rank") {
      const ra = a.rank ?? MISSING_RANK;
      const rb = b.rank ?? MISSING_RANK;
      return ra === rb ? byLabel(a, b) : (ra - rb) * d;
    }
    if (column === "model") return c.compare(a.label, b.label) * d;
    if (column === "status") return c.compare(a.statusLabel, b.statusLabel) * d || byLabel(a, b);
    const va = metricOf(a, column.metric) ?? "";
    const vb = metricOf(b, column.metric) ?? "";
    const na = parseMetricValue(va);
    const nb = parseMetricValue(vb);
    if (na !== null && nb !== null && na !== nb) return (na - nb) * d;
    if (na !== null && nb === null) return -1;
    if (na === null && nb !== null) return 1;
    return c.compare(va.trim().toLowerCase(), vb.trim().toLowerCase()) * d || byLabel(a, b);
  };
  return [...rows].sort(compare);
}

export function metricLabels(rows: readonly LeaderboardRow[]): string[] {
  const labels: string[] = [];
  for (const row of rows) for (const m of row.metrics) if (!labels.includes(m.label)) labels.push(m.label);
  return labels;
}

const normalise = (text: string) => text.toLowerCase().replace(/[^a-z0-9]/g, "");

/** The guide line that explains a column, else null. */
export function headerHelp(label: string, guide: readonly string[]): string | null {
  const wanted = normalise(label);
  for (const line of guide) {
    const head = normalise(line.split(":")[0] ?? "");
    if (head && (head === wanted || head.includes(wanted) || wanted.includes(head))) return line;
  }
  return null;
}

export const detailId = (label: string) => `testing-detail-${label.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`;
