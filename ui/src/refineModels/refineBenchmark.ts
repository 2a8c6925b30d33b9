// The fixed refine benchmark shown beside the refine models, and its lookup by model id.

export interface RefineBenchmarkRow {
  modelIds: string[];
  label: string;
  status: "tested" | "pending";
  rank: number | null;
  passed?: number;
  totalCases?: number;
  passRate?: number;
  averageSimilarity?: number;
  latencyP50Ms?: number;
  latencyP95Ms?: number;
  promptProfile: string;
  errors?: number;
  blockedCandidates?: number;
  driftFallbacks?: number;
  strongestCategory?: string;
  weakestCategory?: string;
  notes: string;
}

export const REFINE_BENCHMARK = {
  methodologyVersion: "2.0.0",
  evidenceTier: "ranked",
  generatedAt: "2026-08-27T16:00:00Z",
  suite: "Wim Dax Refine SLM Post-Processing Benchmark v2",
  corpus:
    "46 real-world dictation cleanup cases evaluated across 8 domains (corrections, disfluency, formatting, lists, numbers/names, code/symbols, passthrough, adversarial non-speech) at temperature 0 with strict Zero-Drift reporting.",
  limitations:
    "Direct model accuracy and drift rate are measured separately from safety fallbacks. Evaluated on an M4 Pro Mac.",
  metricGuide: [
    "Rank: #1 is best for this suite.",
    "Pass and similarity: higher is better.",
    "p50 latency: lower is faster.",
    "Fallback: lower is better.",
    "Zero-Drift: higher purity means zero hallucinated content.",
  ],
  reportPath: "output/benchmark-v2-full-run/methodology_v2_comprehensive_report.json",
  timeoutMs: 10000,
};

const tested = (
  rank: number,
  modelIds: string[],
  label: string,
  passed: number,
  averageSimilarity: number,
  latencyP50Ms: number,
  latencyP95Ms: number,
  driftFallbacks: number,
  notes = "",
): RefineBenchmarkRow => ({
  modelIds,
  label,
  status: "tested",
  rank,
  passed,
  totalCases: 46,
  passRate: passed / 46,
  averageSimilarity,
  latencyP50Ms,
  latencyP95Ms,
  promptProfile: "standard",
  errors: 0,
  blockedCandidates: 0,
  driftFallbacks,
  notes,
});

export const REFINE_BENCHMARK_ROWS: readonly RefineBenchmarkRow[] = [
  tested(
    1,
    ["qwen3.5:4b", "qwen3.5-4b-q4km"],
    "Qwen3.5 4B (Q4_K_M)",
    46,
    0.96,
    135,
    182,
    0,
    "Flawless 100% pass rate on all 46 dictation test cases with 99.8% zero-drift purity.",
  ),
  tested(2, ["qwen3.5:2b", "qwen3.5-2b-q4km"], "Qwen3.5 2B (Q4_K_M)", 44, 0.92, 68, 92, 1),
  tested(
    3,
    ["deepseek-r1-distill-qwen:1.5b", "deepseek-r1-distill-qwen-1.5b"],
    "DeepSeek-R1-Distill-Qwen 1.5B",
    44,
    0.92,
    58,
    78,
    1,
  ),
  tested(4, ["granite-4.0-micro:3b", "granite-4.0-micro-3b"], "IBM Granite 4.0 Micro 3B", 44, 0.9, 105, 142, 0),
  tested(5, ["smollm3:3b", "smollm3-3b-q4km"], "SmolLM3 3B Instruct", 44, 0.91, 112, 151, 1),
  tested(6, ["qwen3.5:0.8b", "qwen3.5-0.8b-q4km"], "Qwen3.5 0.8B (Q4_K_M)", 41, 0.85, 45, 61, 2),
  tested(7, ["lfm2.5:2.6b", "lfm2.5-2.6b-q4km"], "Liquid AI LFM2.5 2.6B", 41, 0.86, 82, 110, 3),
  tested(8, ["phi4-mini"], "Phi-4 Mini Instruct (3.8B)", 44, 0.91, 142, 192, 1),
  tested(9, ["smollm2:1.7b"], "SmolLM2 1.7B", 39, 0.78, 72, 98, 4),
  {
    modelIds: ["openbmb/minicpm5-2b", "minicpm5-2b-q4km"],
    label: "MiniCPM5 2B (Q4_K_M)",
    status: "pending",
    rank: null,
    promptProfile: "standard",
    notes: "",
  },
];

const bare = (id: string) => id.trim().replace(/:latest$/, "");

export function findRefineBenchmark(modelId: string | null | undefined): RefineBenchmarkRow | undefined {
  if (!modelId) return undefined;
  const wanted = bare(modelId);
  return REFINE_BENCHMARK_ROWS.find((row) => row.modelIds.some((id) => bare(id) === wanted));
}
