// The local refine engine as the onboarding sees it: its status, installation, model pulls and
// the recommended models, kept for the page's life.
import type { OllamaModelInfo, OllamaStatus, RefineModelCatalog, RefineModelDescriptor } from "../bindings/types";
import { commands } from "../bindings/commands";
import type { CommandResult } from "../lib/commandResult";
import { listenSafely } from "../lib/listenSafely";
import { Observable } from "../stores/observable";

export const DEFAULT_REFINE_MODEL = "smollm2:135m";
// The smallest recommended model of Wim Dax Local, downloaded when none is on this computer yet.
export const DEFAULT_LOCAL_MODEL_ROW = "hf:qwen-3.5-0.8b";
const LOCAL_PROVIDER = "wim_dax_local";

/** Wim Dax Local as the program finds it: its llama-server, and the model the step would use. */
export interface LocalEngine {
  runtimeFound: boolean;
  model: RefineModelDescriptor | null;
}

export interface RefineEngineState {
  status: OllamaStatus | null;
  statusCheckFailed: boolean;
  checking: boolean;
  installing: boolean;
  installProgress: string;
  installedModels: string[];
  recommendedModels: OllamaModelInfo[];
  pullProgress: Readonly<Record<string, number>>;
  pullingModels: ReadonlySet<string>;
  local: LocalEngine | null;
  localProgress: number | null;
}

const INITIAL_STATE: RefineEngineState = {
  status: null,
  statusCheckFailed: false,
  checking: false,
  installing: false,
  installProgress: "",
  installedModels: [],
  recommendedModels: [],
  pullProgress: {},
  pullingModels: new Set(),
  local: null,
  localProgress: null,
};

const NOT_INSTALLED: OllamaStatus = { installed: false, running: false, models: [] };

/** Why a call failed, in the command's own words; null when it went through. A failing bridge counts as failure. */
async function failureOf(call: () => Promise<CommandResult<null, string>>): Promise<string | null> {
  try {
    const result = await call();
    return result.status === "ok" ? null : String(result.error);
  } catch (thrown) {
    return thrown instanceof Error ? thrown.message : String(thrown);
  }
}

const baseName = (id: string) => id.split(":")[0];

/** The local model the step uses: one already here, else the default download, else any download. */
export function localEngineOf(catalog: RefineModelCatalog): LocalEngine {
  const runtimeFound = catalog.providers.some((p) => p.id === LOCAL_PROVIDER && p.installed);
  const rows = catalog.models.filter((m) => m.runtime_provider_id === LOCAL_PROVIDER);
  const model =
    rows.find((m) => m.installed && m.active) ??
    rows.find((m) => m.installed) ??
    rows.find((m) => m.id === DEFAULT_LOCAL_MODEL_ROW && m.downloadable) ??
    rows.find((m) => m.downloadable && m.source_repo_id !== null) ??
    null;
  return { runtimeFound, model };
}

export class RefineEngineStore extends Observable<RefineEngineState> {
  constructor() {
    super(INITIAL_STATE);
  }

  async checkStatus(): Promise<OllamaStatus> {
    this.update({ checking: true });
    let status: OllamaStatus;
    let failed = false;
    try {
      status = await commands.checkOllamaStatus();
    } catch {
      status = NOT_INSTALLED;
      failed = true;
    }
    this.update({ status, statusCheckFailed: failed, checking: false, installedModels: status.models ?? [] });
    return status;
  }

  /** Null once installed, else the reason it was not. */
  async install(): Promise<string | null> {
    this.update({ installing: true, installProgress: "Starting installation..." });
    const stops = await Promise.all([
      listenSafely<string>("ollama-install-progress", ({ payload }) =>
        this.update({ installProgress: String(payload) }),
      ),
      listenSafely("ollama-install-complete", () => {
        this.update({ installProgress: "" });
        void this.checkStatus();
      }),
    ]);
    try {
      const failure = await failureOf(commands.installOllama);
      if (failure === null) await this.checkStatus();
      return failure;
    } finally {
      stops.forEach((stop) => stop());
      this.update({ installing: false });
    }
  }

  /** Null once pulled, else the reason it was not. */
  async pull(model: string): Promise<string | null> {
    this.update({
      pullingModels: new Set(this.state.pullingModels).add(model),
      pullProgress: { ...this.state.pullProgress, [model]: 1 },
    });
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      this.endPull(model, 100);
      void this.checkStatus();
    };
    const stops = await Promise.all([
      listenSafely<{ model: string; percent: number }>("ollama-pull-progress", ({ payload }) => {
        if (payload?.model === model && !finished)
          this.update({ pullProgress: { ...this.state.pullProgress, [model]: payload.percent } });
      }),
      listenSafely<string>("ollama-pull-complete", ({ payload }) => {
        if (payload === model) finish();
      }),
    ]);
    try {
      const failure = await failureOf(() => commands.pullOllamaModel(model));
      if (failure === null) finish();
      else this.endPull(model);
      return failure;
    } finally {
      stops.forEach((stop) => stop());
    }
  }

  async deleteModel(model: string): Promise<boolean> {
    const failure = await failureOf(() => commands.deleteOllamaModel(model));
    await this.checkStatus();
    return failure === null;
  }

  /** Null once started, else the reason it was not. */
  async startServer(): Promise<string | null> {
    const failure = await failureOf(commands.startOllamaServe);
    await this.checkStatus();
    return failure;
  }

  async loadRecommended(): Promise<OllamaModelInfo[]> {
    let listed: OllamaModelInfo[] = [];
    try {
      listed = await commands.getRecommendedOllamaModels();
    } catch (error) {
      console.error("Failed to load recommended refine models:", error);
    }
    const installed = this.state.installedModels;
    const recommendedModels = listed.map((entry) => ({
      ...entry,
      is_pulled: installed.some((name) => name.startsWith(baseName(entry.id))),
    }));
    this.update({ recommendedModels });
    return recommendedModels;
  }

  /** Wim Dax Local as the program's refine catalogue shows it; none found when it cannot be read. */
  async checkLocal(): Promise<LocalEngine> {
    let local: LocalEngine = { runtimeFound: false, model: null };
    try {
      const result = await commands.getRefineModelCatalog();
      if (result.status === "ok") local = localEngineOf(result.data);
    } catch (error) {
      console.error("Failed to read the local refine engine:", error);
    }
    this.update({ local });
    return local;
  }

  /** Downloads (when needed) and selects the local model: null once done, else the reason it was not. */
  async setUpLocal(model: RefineModelDescriptor): Promise<string | null> {
    this.update({ localProgress: 0 });
    const stop = await listenSafely<{ model_id: string; percentage: number }>(
      "refine-download-progress",
      ({ payload }) => {
        if (payload?.model_id === model.runtime_model_id) this.update({ localProgress: payload.percentage });
      },
    );
    try {
      return await failureOf(() =>
        commands.installRefineModel(
          model.runtime_provider_id,
          model.runtime_model_id,
          model.installed ? null : model.source_repo_id,
          model.installed ? null : model.source_file_name,
        ),
      );
    } finally {
      stop();
      this.update({ localProgress: null });
    }
  }

  private endPull(model: string, percent?: number) {
    const pullingModels = new Set(this.state.pullingModels);
    pullingModels.delete(model);
    const pullProgress = { ...this.state.pullProgress };
    if (percent !== undefined) pullProgress[model] = percent;
    this.update({ pullingModels, pullProgress });
  }
}

let pageStore: RefineEngineStore | undefined;

/** The page's one refine engine store. */
export function refineEngineStore(): RefineEngineStore {
  pageStore ??= new RefineEngineStore();
  return pageStore;
}

/** For tests: forget the page's store. */
export function resetRefineEngineStore() {
  pageStore = undefined;
}

export type RefinePhase = "checking" | "installing" | "pulling" | "downloading" | "ready" | "idle";

/** The model the step installs: the default when recommended, else the first recommended. */
export function targetModel(recommended: readonly OllamaModelInfo[]): string {
  if (recommended.some((entry) => entry.id === DEFAULT_REFINE_MODEL)) return DEFAULT_REFINE_MODEL;
  return recommended[0]?.id ?? DEFAULT_REFINE_MODEL;
}

export function modelInUse(state: RefineEngineState): string {
  return state.installedModels[0] ?? targetModel(state.recommendedModels);
}

export function refinePhase(state: RefineEngineState): RefinePhase {
  if (!state.status || state.checking) return "checking";
  if (state.installing) return "installing";
  if (state.localProgress !== null) return "downloading";
  if (state.pullingModels.has(modelInUse(state))) return "pulling";
  const { installed, running, models } = state.status;
  if (installed && running && models.length > 0) return "ready";
  return "idle";
}
