import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelInfo } from "../bindings/types";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { ModelStore, DOWNLOAD_POLL_MS } from "./modelStore";
import { nextStatistics, progressFromPartial } from "./downloadProgress";

const MIB = 1_048_576;
const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });

function model(id: string, overrides: Partial<ModelInfo> = {}): ModelInfo {
  return {
    id,
    name: id,
    description: "",
    filename: `${id}.bin`,
    url: null,
    sha256: null,
    size_mb: 100,
    is_downloaded: false,
    is_downloading: false,
    partial_size: 0,
    is_directory: false,
    engine_type: "Whisper",
    accuracy_score: 0,
    speed_score: 0,
    supports_translation: false,
    is_recommended: false,
    supported_languages: [],
    is_custom: false,
    storage_location: null,
    ...overrides,
  };
}

describe("ModelStore", () => {
  let core: FakeCore;
  let store: ModelStore;

  beforeEach(() => {
    core = new FakeCore({
      get_available_models: ok([model("small", { is_downloaded: true }), model("base")]),
      get_current_model: ok("small"),
      has_any_models_available: ok(true),
    });
    installWebkitBridge(core);
    store = new ModelStore();
  });
  afterEach(() => {
    store.dispose();
    vi.useRealTimers();
    removeBridge();
  });

  const state = () => store.getSnapshot();

  describe("progress from a partial file", () => {
    it.each([
      ["50 of 100 MB", 50 * MIB, 100, undefined, 50],
      ["never above 99 % from the partial alone", 100 * MIB, 100, undefined, 99],
      [
        "a tracked total wins over the catalogue size",
        50 * MIB,
        100,
        { model_id: "m", downloaded: 0, total: 200 * MIB, percentage: 0 },
        25,
      ],
      [
        "never below the tracked percentage",
        10 * MIB,
        100,
        { model_id: "m", downloaded: 60 * MIB, total: 0, percentage: 60 },
        60,
      ],
      ["no size: the tracked percentage", 10 * MIB, 0, { model_id: "m", downloaded: 0, total: 0, percentage: 7 }, 7],
    ])("%s", (_, partial, size, tracked, percentage) => {
      expect(progressFromPartial("m", partial, size, tracked).percentage).toBe(percentage);
    });

    it("starts a reported download at its partial size when the list loads", async () => {
      core.table.get_available_models = ok([model("large", { is_downloading: true, partial_size: 50 * MIB })]);
      await store.loadModels();
      expect(state().downloading.has("large")).toBe(true);
      expect(state().downloadProgress.large).toEqual({
        model_id: "large",
        downloaded: 50 * MIB,
        total: 100 * MIB,
        percentage: 50,
      });
    });
  });

  describe("download speed", () => {
    it("keeps the speed for events 0.3 s apart, measures 2 MB in 1 s, then blends 0.8/0.2", () => {
      let stats = nextStatistics(undefined, 0, 0);
      expect(stats.speed).toBe(0);
      stats = nextStatistics(stats, 1 * MIB, 300);
      expect(stats).toMatchObject({ speed: 0, lastUpdate: 0 });
      stats = nextStatistics(stats, 2 * MIB, 1000);
      expect(stats.speed).toBeCloseTo(2.0, 10);
      stats = nextStatistics(stats, 3 * MIB, 2000);
      expect(stats.speed).toBeCloseTo(0.8 * 2 + 0.2 * 1, 10);
      // A counter that goes backwards measures zero, not a negative speed.
      expect(nextStatistics(stats, 0, 3000).speed).toBeCloseTo(0.8 * stats.speed, 10);
    });

    it("derives the speed from progress events on the page's clock", async () => {
      vi.useFakeTimers({ now: 10_000 });
      await store.initialize();
      emitShellEvent("model-download-progress", { model_id: "base", downloaded: 0, total: 100 * MIB, percentage: 0 });
      vi.setSystemTime(10_300);
      emitShellEvent("model-download-progress", { model_id: "base", downloaded: MIB, total: 100 * MIB, percentage: 1 });
      vi.setSystemTime(11_000);
      emitShellEvent("model-download-progress", {
        model_id: "base",
        downloaded: 2 * MIB,
        total: 100 * MIB,
        percentage: 2,
      });
      expect(state().downloadStats.base.speed).toBeCloseTo(2.0, 10);
      expect(state().downloadProgress.base.percentage).toBe(2);
      expect(state().downloading.has("base")).toBe(true);
    });
  });

  describe("operations", () => {
    it("initializes once and learns the current model and first run", async () => {
      core.table.has_any_models_available = ok(false);
      await Promise.all([store.initialize(), store.initialize()]);
      await store.initialize();
      expect(core.calls.filter((c) => c.cmd === "get_available_models")).toHaveLength(1);
      expect(state()).toMatchObject({ currentModel: "small", isFirstRun: true, hasAnyModels: false, loading: false });
    });

    it("polls the list while a download runs and drops its tracking when it ends", async () => {
      vi.useFakeTimers();
      let finish!: (a: Answer) => void;
      core.table.download_model = () => new Promise<Answer>((resolve) => (finish = resolve)) as unknown as Answer;
      const download = store.downloadModel("base");
      expect(state().downloadProgress.base).toEqual({ model_id: "base", downloaded: 0, total: 0, percentage: 0 });
      expect(await store.downloadModel("base")).toBe(true);
      await vi.advanceTimersByTimeAsync(DOWNLOAD_POLL_MS * 2 + 10);
      const listed = () => core.calls.filter((c) => c.cmd === "get_available_models").length;
      expect(listed()).toBe(2);
      finish(ok());
      expect(await download).toBe(true);
      expect(state().downloading.has("base")).toBe(false);
      expect(core.calls.filter((c) => c.cmd === "download_model")).toHaveLength(1);
      const after = listed();
      await vi.advanceTimersByTimeAsync(DOWNLOAD_POLL_MS * 3);
      expect(listed()).toBe(after);
    });

    it.each([
      [
        "download",
        (s: ModelStore) => s.downloadModel("base"),
        "download_model",
        "Could not download the model: Disk full.",
      ],
      [
        "select",
        (s: ModelStore) => s.selectModel("base"),
        "set_active_model",
        "Could not switch to the model: Disk full.",
      ],
      [
        "cancel",
        (s: ModelStore) => s.cancelDownload("base"),
        "cancel_download",
        "Could not cancel the download: Disk full.",
      ],
      ["delete", (s: ModelStore) => s.deleteModel("base"), "delete_model", "Could not delete the model: Disk full."],
    ])("a refused %s becomes the store's error and leaves nothing tracked", async (_, run, cmd, error) => {
      core.table[cmd] = refused("Disk full.");
      expect(await run(store)).toBe(false);
      expect(state().error).toBe(error);
      expect(state().downloading.size).toBe(0);
    });

    it("selects a model and reports it", async () => {
      core.table.set_active_model = ok();
      expect(await store.selectModel("base")).toBe(true);
      expect(core.calls).toEqual([{ cmd: "set_active_model", args: { modelId: "base" } }]);
      expect(state()).toMatchObject({ currentModel: "base", hasAnyModels: true, isFirstRun: false, error: null });
    });

    it("keeps the list and reports the error when it cannot be loaded", async () => {
      await store.loadModels();
      core.table.get_available_models = refused("Catalogue missing.");
      await store.loadModels();
      expect(state().models).toHaveLength(2);
      expect(state().error).toBe("Could not load the models: Catalogue missing.");
      expect(state().loading).toBe(false);
    });
  });

  describe("events", () => {
    beforeEach(() => store.initialize());

    it("marks and unmarks extraction, with the failure as the error", () => {
      emitShellEvent("model-extraction-started", "base");
      expect(state().extracting.has("base")).toBe(true);
      emitShellEvent("model-extraction-failed", { model_id: "base", error: "Archive is damaged." });
      expect(state().extracting.has("base")).toBe(false);
      expect(state().error).toBe("Could not unpack the model: Archive is damaged.");
    });

    it("drops tracking when a download completes or is cancelled", () => {
      emitShellEvent("model-download-progress", { model_id: "base", downloaded: 1, total: 2, percentage: 50 });
      emitShellEvent("model-download-cancelled", "base");
      expect(state().downloading.has("base")).toBe(false);
      emitShellEvent("model-download-progress", { model_id: "base", downloaded: 1, total: 2, percentage: 50 });
      emitShellEvent("model-download-complete", "base");
      expect(state().downloadProgress.base).toBeUndefined();
    });

    it("ends a download the program started with its failure, and leaves other records alone", async () => {
      const progress = { model_id: "apple-speech-analyzer", downloaded: 1, total: 2, percentage: 50 };
      emitShellEvent("model-download-progress", progress);
      emitShellEvent("artifact-download-progress", {
        domain: "stt",
        artifact_id: "apple-speech-analyzer",
        phase: "downloading",
        error: null,
      });
      emitShellEvent("artifact-download-progress", {
        domain: "tts",
        artifact_id: "apple-speech-analyzer",
        phase: "failed",
        error: "Other.",
      });
      expect(state().downloading.has("apple-speech-analyzer")).toBe(true);
      core.calls = [];
      emitShellEvent("artifact-download-progress", {
        domain: "stt",
        artifact_id: "apple-speech-analyzer",
        phase: "failed",
        error: "No network.",
      });
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(state().downloading.has("apple-speech-analyzer")).toBe(false);
      expect(state().downloadErrors["apple-speech-analyzer"]).toBe("No network.");
      expect(core.calls.map((c) => c.cmd)).toContain("get_available_models");
    });

    it.each(["model-deleted", "model-state-changed", "external-model-storage-changed"])(
      "%s reloads the list and the current model",
      async (event) => {
        core.calls = [];
        core.table.get_current_model = ok("base");
        emitShellEvent(event);
        await new Promise((resolve) => setTimeout(resolve, 0));
        expect(core.calls.map((c) => c.cmd).sort()).toEqual(["get_available_models", "get_current_model"]);
        expect(state().currentModel).toBe("base");
      },
    );

    it("follows the active model", () => {
      emitShellEvent("active-model-changed", "base");
      expect(state()).toMatchObject({ currentModel: "base", hasAnyModels: true, isFirstRun: false });
    });
  });
});
