// The page's view of the recognition models: catalogue, current model, downloads with progress
// and speed, extractions and errors, kept current by the model events.
import type { ModelInfo } from "../bindings/types";
import { commands } from "../bindings/commands";
import type { CommandResult } from "../lib/commandResult";
import { listenSafely } from "../lib/listenSafely";
import {
  nextStatistics,
  progressFromPartial,
  type DownloadProgress,
  type DownloadStatistics,
} from "./downloadProgress";
import { Observable } from "./observable";
import { translate } from "./translate";

export interface ModelStoreState {
  models: ModelInfo[];
  currentModel: string;
  downloading: ReadonlySet<string>;
  extracting: ReadonlySet<string>;
  downloadProgress: Readonly<Record<string, DownloadProgress>>;
  downloadStats: Readonly<Record<string, DownloadStatistics>>;
  /** The download command's own sentence for the last failed download of each model. */
  downloadErrors: Readonly<Record<string, string>>;
  loading: boolean;
  error: string | null;
  hasAnyModels: boolean;
  isFirstRun: boolean;
}

const INITIAL_STATE: ModelStoreState = {
  models: [],
  currentModel: "",
  downloading: new Set(),
  extracting: new Set(),
  downloadProgress: {},
  downloadStats: {},
  downloadErrors: {},
  loading: true,
  error: null,
  hasAnyModels: false,
  isFirstRun: false,
};

export const DOWNLOAD_POLL_MS = 1000;

interface FailedRecord {
  domain: string;
  artifact_id: string;
  phase: string;
  error?: string | null;
}

const ERROR_TEXTS = {
  loadModels: "Could not load the models: {{detail}}",
  downloadModel: "Could not download the model: {{detail}}",
  switchModel: "Could not switch to the model: {{detail}}",
  cancelDownload: "Could not cancel the download: {{detail}}",
  deleteModel: "Could not delete the model: {{detail}}",
  extractModel: "Could not unpack the model: {{detail}}",
};

function errorOf(kind: keyof typeof ERROR_TEXTS, detail: unknown): string {
  const text = detail instanceof Error ? detail.message : String(detail);
  return translate(`modelStore.errors.${kind}`, ERROR_TEXTS[kind], { detail: text });
}

function without<T>(set: ReadonlySet<T>, item: T): Set<T> {
  const copy = new Set(set);
  copy.delete(item);
  return copy;
}

function omit<V>(record: Readonly<Record<string, V>>, key: string): Record<string, V> {
  const { [key]: _dropped, ...rest } = record;
  return rest;
}

// A refusal and a failing bridge both count as a failed call.
async function settle<T>(call: () => Promise<CommandResult<T, string>>): Promise<CommandResult<T, unknown>> {
  try {
    return await call();
  } catch (error) {
    return { status: "error", error };
  }
}

export class ModelStore extends Observable<ModelStoreState> {
  private initialization: Promise<void> | null = null;
  private initialized = false;
  private subscriptions: (() => void)[] = [];

  constructor() {
    super(INITIAL_STATE);
  }

  initialize(): Promise<void> {
    if (this.initialized) return Promise.resolve();
    this.initialization ??= Promise.all([this.loadModels(), this.loadCurrentModel(), this.checkFirstRun()])
      .then(() => this.subscribeToEvents())
      .then(() => {
        this.initialized = true;
        this.initialization = null;
      });
    return this.initialization;
  }

  /** Stops listening to the model events (the page's store never does). */
  dispose(): void {
    this.subscriptions.forEach((stop) => stop());
    this.subscriptions = [];
  }

  modelInfo(id: string): ModelInfo | undefined {
    return this.state.models.find((model) => model.id === id);
  }

  isDownloading(id: string): boolean {
    return this.state.downloading.has(id);
  }

  isExtracting(id: string): boolean {
    return this.state.extracting.has(id);
  }

  getDownloadProgress(id: string): DownloadProgress | undefined {
    return this.state.downloadProgress[id];
  }

  setModels(models: ModelInfo[]): void {
    this.update({ models });
  }

  setCurrentModel(currentModel: string): void {
    this.update({ currentModel });
  }

  setError(error: string | null): void {
    this.update({ error });
  }

  setLoading(loading: boolean): void {
    this.update({ loading });
  }

  async loadModels(): Promise<void> {
    const result = await settle(commands.getAvailableModels);
    if (result.status === "ok") {
      this.update({ models: result.data, error: null });
      this.reconcileDownloads(result.data);
    } else {
      this.update({ error: errorOf("loadModels", result.error) });
    }
    this.update({ loading: false });
  }

  async loadCurrentModel(): Promise<void> {
    const result = await settle(commands.getCurrentModel);
    if (result.status === "ok") this.update({ currentModel: result.data });
  }

  async checkFirstRun(): Promise<boolean> {
    const result = await settle(commands.hasAnyModelsAvailable);
    if (result.status !== "ok") return false;
    this.update({ hasAnyModels: result.data, isFirstRun: !result.data });
    return !result.data;
  }

  private reconcileDownloads(models: ModelInfo[]): void {
    const downloading = new Set(this.state.downloading);
    const progress = { ...this.state.downloadProgress };
    for (const model of models) {
      if (!model.is_downloading) continue;
      downloading.add(model.id);
      if (model.partial_size > 0) {
        progress[model.id] = progressFromPartial(model.id, model.partial_size, model.size_mb, progress[model.id]);
      }
    }
    for (const id of downloading) {
      const model = models.find((m) => m.id === id);
      if (model?.is_downloading) continue;
      if (model?.is_downloaded || !progress[id]) {
        downloading.delete(id);
        delete progress[id];
      }
    }
    this.update({ downloading, downloadProgress: progress });
  }

  private track(id: string): void {
    this.update({
      downloading: new Set(this.state.downloading).add(id),
      downloadProgress: {
        ...this.state.downloadProgress,
        [id]: { model_id: id, downloaded: 0, total: 0, percentage: 0 },
      },
    });
  }

  private untrack(id: string): void {
    this.update({
      downloading: without(this.state.downloading, id),
      downloadProgress: omit(this.state.downloadProgress, id),
      downloadStats: omit(this.state.downloadStats, id),
    });
  }

  async downloadModel(id: string): Promise<boolean> {
    if (this.isDownloading(id) || this.isExtracting(id)) return true;
    this.update({ error: null, downloadErrors: omit(this.state.downloadErrors, id) });
    this.track(id);
    // The list carries the partial size, so polling it shows progress before the first event.
    const poll = setInterval(() => {
      if (this.isDownloading(id)) void this.loadModels();
    }, DOWNLOAD_POLL_MS);
    const result = await settle(() => commands.downloadModel(id));
    clearInterval(poll);
    this.untrack(id);
    if (result.status === "error") {
      this.update({ error: errorOf("downloadModel", result.error) });
      // A failing bridge has no sentence of the command's own.
      if (typeof result.error === "string" && result.error.trim() !== "") {
        this.update({ downloadErrors: { ...this.state.downloadErrors, [id]: result.error } });
      }
      return false;
    }
    await this.loadModels();
    return true;
  }

  // Clears the error, runs the command, and on failure shows `kind`'s sentence; true on success.
  private async run(
    kind: keyof typeof ERROR_TEXTS,
    call: () => Promise<CommandResult<null, string>>,
  ): Promise<boolean> {
    this.update({ error: null });
    const result = await settle(call);
    if (result.status === "ok") return true;
    this.update({ error: errorOf(kind, result.error) });
    return false;
  }

  async selectModel(id: string): Promise<boolean> {
    if (!(await this.run("switchModel", () => commands.setActiveModel(id)))) return false;
    this.update({ currentModel: id, hasAnyModels: true, isFirstRun: false });
    return true;
  }

  async cancelDownload(id: string): Promise<boolean> {
    if (!(await this.run("cancelDownload", () => commands.cancelDownload(id)))) return false;
    this.untrack(id);
    await this.loadModels();
    return true;
  }

  async deleteModel(id: string): Promise<boolean> {
    if (!(await this.run("deleteModel", () => commands.deleteModel(id)))) return false;
    await Promise.all([this.loadModels(), this.loadCurrentModel()]);
    return true;
  }

  private onProgress(progress: DownloadProgress): void {
    const id = progress.model_id;
    this.update({
      downloading: new Set(this.state.downloading).add(id),
      downloadProgress: { ...this.state.downloadProgress, [id]: progress },
      downloadStats: {
        ...this.state.downloadStats,
        [id]: nextStatistics(this.state.downloadStats[id], progress.downloaded, Date.now()),
      },
    });
  }

  private setExtracting(id: string, on: boolean): void {
    this.update({ extracting: on ? new Set(this.state.extracting).add(id) : without(this.state.extracting, id) });
  }

  private reload = () => {
    void this.loadModels();
    void this.loadCurrentModel();
  };

  private async subscribeToEvents(): Promise<void> {
    const on = <T>(event: string, handler: (payload: T) => void) =>
      listenSafely<T>(event, (record) => handler(record.payload));
    this.subscriptions = await Promise.all([
      on<DownloadProgress>("model-download-progress", (p) => this.onProgress(p)),
      on<string>("model-download-complete", (id) => {
        this.untrack(id);
        void this.loadModels();
      }),
      on<string>("model-extraction-started", (id) => this.setExtracting(id, true)),
      on<string>("model-extraction-completed", (id) => {
        this.setExtracting(id, false);
        void this.loadModels();
      }),
      on<{ model_id: string; error: string }>("model-extraction-failed", (p) => {
        this.setExtracting(p.model_id, false);
        this.update({ error: errorOf("extractModel", p.error) });
      }),
      on<string>("model-download-cancelled", (id) => this.untrack(id)),
      // A download the program started itself (the built-in recogniser's model) ends so.
      on<FailedRecord>("artifact-download-progress", (p) => {
        if (p.domain !== "stt" || p.phase !== "failed") return;
        this.untrack(p.artifact_id);
        this.update({ downloadErrors: { ...this.state.downloadErrors, [p.artifact_id]: p.error ?? "" } });
        void this.loadModels();
      }),
      on("model-deleted", this.reload),
      on("model-state-changed", this.reload),
      on("external-model-storage-changed", this.reload),
      on<string>("active-model-changed", (id) =>
        this.update({ currentModel: id, hasAnyModels: true, isFirstRun: false }),
      ),
    ]);
  }
}
