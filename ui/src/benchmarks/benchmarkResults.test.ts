import { describe, expect, it } from "vitest";
import { findFileAsrBenchmark, findOcrBenchmark, findSpeakerIsolationBenchmark, findTtsBenchmark } from "./lookups";
import {
  CREATIVE_AUDIO_BENCHMARK,
  FILE_ASR_BENCHMARK,
  OCR_BENCHMARK,
  SPEAKER_ISOLATION_BENCHMARK,
} from "./analysisResults";
import { EXPRESSIVE_TTS_BENCHMARK, TTS_BENCHMARK, VOICE_CLONING_BENCHMARK } from "./speechSynthesisResults";
import { RECOGNITION_BENCHMARK, findRecognitionBenchmark } from "./recognitionResults";
import type { BenchmarkRun } from "./benchmarkTypes";

const SUITES: [string, BenchmarkRun<{ rank?: number; status: string }>, number][] = [
  ["recognition", RECOGNITION_BENCHMARK, 17],
  ["screen text", OCR_BENCHMARK, 7],
  ["file transcription", FILE_ASR_BENCHMARK, 13],
  ["speaker isolation", SPEAKER_ISOLATION_BENCHMARK, 8],
  ["speech synthesis", TTS_BENCHMARK, 69],
  ["expressive synthesis", EXPRESSIVE_TTS_BENCHMARK, 59],
  ["voice cloning", VOICE_CLONING_BENCHMARK, 29],
  ["creative audio", CREATIVE_AUDIO_BENCHMARK, 5],
];

describe("BenchmarkResults", () => {
  describe("lookups", () => {
    it("finds speech synthesis rows by their own id, with twin ranks", () => {
      expect(findTtsBenchmark("system-default")).toMatchObject({ rank: 1, label: "System Voice", latencyP50Ms: 507 });
      expect(findTtsBenchmark("inflect-micro-v2")).toMatchObject({ rank: 1, latencyP50Ms: 48 });
      // `chatterbox-mlx` also has the catalogue id `chatterbox`; the lookup goes by model id.
      expect(findTtsBenchmark("chatterbox")).toMatchObject({ modelId: "chatterbox", rank: 47 });
      expect(findTtsBenchmark("chatterbox-mlx")).toMatchObject({ appModelId: "chatterbox" });
    });

    it("returns the unmeasured rows without rank or latency", () => {
      const none = findSpeakerIsolationBenchmark("no_speaker_labels");
      expect(none).toMatchObject({ status: "not_applicable" });
      expect(none?.rank).toBeUndefined();
      expect(none?.latencyMs).toBeUndefined();
      const current = findFileAsrBenchmark("current_dictation_engine");
      expect(current).toMatchObject({ status: "runtime_ready" });
      expect(current?.rank).toBeUndefined();
      expect(current?.latencyMs).toBeUndefined();
    });

    it("ranks screen engines apart from their scores", () => {
      expect(findOcrBenchmark("apple-vision")).toMatchObject({ rank: 5, score: 100, averageLatencyMs: 22 });
      expect(findOcrBenchmark("got-ocr2")?.strongestCategory).toBe(
        "dense code, formulas, complex tables, multilingual",
      );
    });

    it.each([
      ["screen text", () => findOcrBenchmark("nope")],
      ["file transcription", () => findFileAsrBenchmark("nope")],
      ["speaker isolation", () => findSpeakerIsolationBenchmark("nope")],
      ["speech synthesis", () => findTtsBenchmark("")],
      ["recognition", () => findRecognitionBenchmark("nope")],
    ])("gives nothing for an unknown %s id", (_, lookup) => {
      expect(lookup()).toBeUndefined();
    });
  });

  describe("tables", () => {
    it.each(SUITES)("%s: run record and row count", (_, run, count) => {
      expect(run.results).toHaveLength(count);
      expect(run).toMatchObject({
        methodologyVersion: "2.0.0",
        evidenceTier: "ranked",
        generatedAt: "2026-08-27T16:00:00Z",
        reportPath: "output/benchmark-v2-full-run/methodology_v2_comprehensive_report.json",
      });
      expect(run.metricGuide.every((line) => line.includes(":"))).toBe(true);
    });

    it.each(SUITES.filter(([name]) => name !== "speech synthesis"))(
      "%s: ranks are unique and tested rows only",
      (_, run) => {
        const ranks = run.results.filter((row) => row.rank !== undefined).map((row) => row.rank);
        expect(new Set(ranks).size).toBe(ranks.length);
        for (const row of run.results) expect(row.rank !== undefined).toBe(row.status === "tested");
      },
    );

    it("lists synthesis ranks 1 to 3 twice, then 1 to 66 in order", () => {
      const ranks = TTS_BENCHMARK.results.map((row) => row.rank);
      expect(ranks).toEqual([1, 2, 3, ...Array.from({ length: 66 }, (_, i) => i + 1)]);
      expect(TTS_BENCHMARK.results.at(-1)).toMatchObject({ modelId: "xtts-v2", rank: 66, score: 60.5, passedCases: 4 });
      expect(TTS_BENCHMARK.results.filter((r) => r.appModelId !== r.modelId).map((r) => r.modelId)).toEqual([
        "chatterbox-mlx",
      ]);
    });

    it("keeps the recognition values the cards rely on", () => {
      expect(findRecognitionBenchmark("mlx-granite-4.0-1b-speech-8bit")).toMatchObject({
        rank: 1,
        averageWer: 0.0089,
        latencyP50Ms: 300,
      });
      // The suite measured the Mac's own recogniser; the offline recogniser here has no figures in it.
      expect(findRecognitionBenchmark("apple-speech-analyzer")).toBeUndefined();
      expect(findRecognitionBenchmark("small")).toMatchObject({ rank: 16, averageWer: 0.0558 });
      expect(RECOGNITION_BENCHMARK.results.filter((r) => r.status === "blocked")).toHaveLength(2);
    });

    it("keeps the named expressive and cloning rows", () => {
      expect(EXPRESSIVE_TTS_BENCHMARK.results[0]).toMatchObject({
        modelId: "qwen3-tts-1.7b",
        score: 95.8,
        styleProxy: 0.9014,
        styleCapability: "instruction_prompt",
      });
      expect(EXPRESSIVE_TTS_BENCHMARK.results.at(-1)).toMatchObject({
        modelId: "fish-audio-s2-pro-8bit",
        rank: 59,
        score: 61.5,
      });
      expect(VOICE_CLONING_BENCHMARK.results[0]).toMatchObject({
        modelId: "csm-1b-8bit",
        score: 91.6,
        cloneSimilarity: 0.8535,
      });
      expect(VOICE_CLONING_BENCHMARK.results.at(-1)).toMatchObject({ modelId: "voxcpm2-8bit", rank: 29, score: 48.6 });
      expect(EXPRESSIVE_TTS_BENCHMARK.results.some((r) => "asrMedianWer" in r)).toBe(false);
    });
  });
});
