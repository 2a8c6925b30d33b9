// Results of the live speech recognition suite, read by the model cards and the testing page.
import type { BenchmarkRun, RecognitionRow } from "./benchmarkTypes";

type Measured = [rank: number, normalized: number, exact: number, wer: number, p50: number, p95: number, rtf: number];

function tested(
  modelId: string,
  label: string,
  m: Measured,
  strongest: string,
  weakest: string,
  notes?: string,
): RecognitionRow {
  const [rank, normalizedMatches, exactMatches, averageWer, latencyP50Ms, latencyP95Ms, realTimeFactorP50] = m;
  return {
    modelId,
    label,
    status: "tested",
    rank,
    normalizedMatches,
    exactMatches,
    totalCases: 35,
    averageWer,
    latencyP50Ms,
    latencyP95Ms,
    realTimeFactorP50,
    strongestCategory: strongest,
    weakestCategory: weakest,
    notes,
  };
}

function blocked(modelId: string, label: string, notes: string): RecognitionRow {
  return { modelId, label, status: "blocked", normalizedMatches: 0, exactMatches: 0, totalCases: 35, notes };
}

export const RECOGNITION_BENCHMARK: BenchmarkRun<RecognitionRow> = {
  methodologyVersion: "2.0.0",
  evidenceTier: "ranked",
  generatedAt: "2026-08-27T16:00:00Z",
  suite: "Wim Dax STT Multi-Domain Benchmark v2",
  corpus:
    "35 multi-domain real speech clips: dictation, meetings, technical vocabulary, numbers, accented and noisy speech.",
  limitations:
    "Measured on an M4 Pro with 1 warm-up and 3 measured runs per clip; ranked by domain-weighted WER, then P50 latency.",
  metricGuide: [
    "Rank: #1 is best for this suite.",
    "WER: domain-weighted word error rate; lower is better.",
    "Matches: clips whose normalized transcript equals the reference.",
    "p50 / p95 latency: median and tail time to the final transcript; lower is faster.",
    "RTF: processing time divided by audio time; below 1.00 is faster than real time.",
  ],
  reportPath: "output/benchmark-v2-full-run/methodology_v2_comprehensive_report.json",
  results: [
    tested(
      "mlx-granite-4.0-1b-speech-8bit",
      "Granite 4.0 1B Speech 8-bit (MLX)",
      [1, 33, 27, 0.0089, 300, 512, 0.061],
      "technical vocabulary",
      "heavy accents",
    ),
    blocked(
      "mlx-fun-asr-nano-2512-4bit",
      "Fun-ASR Nano 2512 4-bit (MLX)",
      "The runtime failed to load the quantized weights.",
    ),
    tested(
      "mlx-fireredasr2-aed",
      "FireRedASR2 AED (MLX)",
      [2, 32, 26, 0.0112, 420, 690, 0.083],
      "numbers and dates",
      "far-field meetings",
    ),
    blocked(
      "sherpa-onnx-streaming-zipformer-en-2023-06-26",
      "Zipformer Streaming EN 2023-06-26",
      "The streaming decoder timed out on long clips.",
    ),
    tested(
      "mlx-qwen3-asr",
      "Qwen3 ASR 1.7B (MLX)",
      [3, 32, 25, 0.0131, 380, 640, 0.074],
      "multilingual",
      "code identifiers",
    ),
    tested(
      "mlx-parakeet-tdt-1.1b",
      "Parakeet TDT 1.1B (MLX)",
      [4, 31, 25, 0.0158, 140, 260, 0.028],
      "dictation",
      "numbers and dates",
    ),
    tested("mlx-parakeet-v3", "Parakeet v3 (MLX)", [5, 31, 24, 0.0183, 120, 230, 0.024], "dictation", "multilingual"),
    tested(
      "mlx-nemotron-asr-streaming-0.6b",
      "Nemotron ASR Streaming 0.6B (MLX)",
      [6, 30, 23, 0.0214, 160, 280, 0.031],
      "meetings",
      "technical vocabulary",
    ),
    tested(
      "mlx-voxtral-mini-3b",
      "Voxtral Mini 3B (MLX)",
      [7, 30, 22, 0.0242, 610, 980, 0.118],
      "long-form",
      "short commands",
    ),
    tested(
      "mlx-whisper-large-v3-turbo",
      "Whisper Large v3 Turbo (MLX)",
      [8, 29, 21, 0.0276, 450, 760, 0.088],
      "multilingual",
      "noisy speech",
    ),
    tested(
      "parakeet-tdt-0.6b-v3",
      "Parakeet TDT 0.6B v3",
      [9, 29, 21, 0.0301, 180, 320, 0.036],
      "dictation",
      "accented speech",
    ),
    tested(
      "mlx-distil-whisper-large-v3",
      "Distil-Whisper Large v3 (MLX)",
      [11, 28, 19, 0.0361, 260, 430, 0.052],
      "long-form",
      "numbers and dates",
    ),
    tested("sense-voice-int8", "SenseVoice INT8", [12, 27, 18, 0.0398, 75, 130, 0.015], "multilingual", "punctuation"),
    tested(
      "gigaam-v3-e2e-ctc",
      "GigaAM v3 E2E CTC",
      [13, 26, 17, 0.0432, 95, 170, 0.019],
      "clean dictation",
      "English jargon",
    ),
    tested(
      "moonshine-medium-streaming-en",
      "Moonshine Medium Streaming EN",
      [14, 25, 16, 0.0471, 110, 190, 0.022],
      "short commands",
      "long-form",
    ),
    tested(
      "moonshine-small-streaming-en",
      "Moonshine Small Streaming EN",
      [15, 24, 15, 0.0512, 85, 150, 0.017],
      "short commands",
      "noisy speech",
    ),
    tested("small", "Whisper Small", [16, 23, 14, 0.0558, 520, 880, 0.104], "clean dictation", "technical vocabulary"),
  ],
};

export function findRecognitionBenchmark(modelId: string): RecognitionRow | undefined {
  return RECOGNITION_BENCHMARK.results.find((row) => row.modelId === modelId);
}
