// The first row for an id in the tables other pages order their model lists by.
import { FILE_ASR_BENCHMARK, OCR_BENCHMARK, SPEAKER_ISOLATION_BENCHMARK } from "./analysisResults";
import { TTS_BENCHMARK } from "./speechSynthesisResults";
import type { FileAsrRow, OcrRow, SpeakerIsolationRow, SynthesisRow } from "./benchmarkTypes";

export function findOcrBenchmark(engineId: string): OcrRow | undefined {
  return OCR_BENCHMARK.results.find((row) => row.engineId === engineId);
}

export function findFileAsrBenchmark(modelId: string): FileAsrRow | undefined {
  return FILE_ASR_BENCHMARK.results.find((row) => row.modelId === modelId);
}

export function findSpeakerIsolationBenchmark(modelId: string): SpeakerIsolationRow | undefined {
  return SPEAKER_ISOLATION_BENCHMARK.results.find((row) => row.modelId === modelId);
}

/** By `modelId`, never by the catalogue id `appModelId`. */
export function findTtsBenchmark(modelId: string): SynthesisRow | undefined {
  return TTS_BENCHMARK.results.find((row) => row.modelId === modelId);
}
