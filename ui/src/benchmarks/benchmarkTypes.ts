// The shape of a built-in benchmark run and of each suite's result rows.

export interface BenchmarkRun<Row> {
  methodologyVersion: string;
  evidenceTier?: string;
  generatedAt: string;
  suite: string;
  corpus: string;
  limitations: string;
  metricGuide: string[];
  reportPath: string;
  results: Row[];
}

export type BenchmarkStatus = "tested" | "runtime_ready" | "not_applicable" | "blocked";

interface RowBase {
  label: string;
  status: BenchmarkStatus;
  rank?: number;
  notes?: string;
}

export interface RecognitionRow extends RowBase {
  modelId: string;
  normalizedMatches: number;
  exactMatches: number;
  totalCases: number;
  averageWer?: number;
  latencyP50Ms?: number;
  latencyP95Ms?: number;
  realTimeFactorP50?: number;
  strongestCategory?: string;
  weakestCategory?: string;
}

export interface OcrRow extends RowBase {
  engineId: string;
  score: number;
  passedCases: number;
  totalCases: number;
  matchedPhrases: number;
  totalPhrases: number;
  averageLatencyMs: number;
  averageConfidence: number;
  strongestCategory: string;
  weakestCategory: string;
}

export interface FileAsrRow extends RowBase {
  modelId: string;
  sampleCount: number;
  exactMatches: number;
  averageWer?: number;
  latencyMs?: number;
  realTimeFactor?: number;
  device: string;
}

export interface SpeakerIsolationRow extends RowBase {
  modelId: string;
  sampleCount: number;
  expectedSpeakers: number;
  detectedSpeakers?: number;
  expectedTurns: number;
  detectedTurns?: number;
  diarizationErrorRate?: number;
  coverage?: number;
  confusionRate?: number;
  falseAlarmRate?: number;
  latencyMs?: number;
  device?: string;
}

export interface SynthesisRow extends RowBase {
  modelId: string;
  providerId: string;
  appModelId: string;
  sampleCount: number;
  passedCases: number;
  score: number;
  asrAverageWer: number;
  asrMedianWer: number;
  latencyP50Ms: number;
  realTimeFactorP50: number;
}

export type StyleCapability = "instruction_prompt" | "text_only" | "expressiveness_controls";

export interface ExpressiveRow extends Omit<SynthesisRow, "asrMedianWer"> {
  styleProxy: number;
  styleCapability: StyleCapability;
  listenerPreference?: number;
}

export interface CloningRow extends Omit<SynthesisRow, "asrMedianWer"> {
  cloneSimilarity: number;
  listenerPreference?: number;
}

export interface CreativeAudioRow extends RowBase {
  modelId: string;
  providerId: string;
  sampleCount: number;
  passedCases: number;
  score: number;
  latencyP50Ms: number;
  realTimeFactorP50: number;
  durationAccuracy: number;
  audioHealth: number;
}
