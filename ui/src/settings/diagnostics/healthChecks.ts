// The read-only checks of the feature health report, run together and kept in table order.
import { commands } from "../../bindings/commands";
import type { CommandResult } from "../../lib/commandResult";
import { translate } from "../../stores/translate";

export type HealthStatus = "ok" | "warning" | "error";

export interface HealthCheckResult {
  id: string;
  label: string;
  status: HealthStatus;
  detail: string;
  error?: string;
  elapsedMs: number;
}

interface Outcome {
  status: HealthStatus;
  detail: string;
}

const detail = (key: string, english: string, values: Record<string, unknown> = {}) =>
  translate(`settings.diagnostics.featureHealth.details.${key}`, english, values);

// A sentence about `count` things, in the singular for one.
const counted = (key: string, many: string, one: string, count: number) =>
  detail(key, many, { count, defaultValue_one: one });

// A command's refusal: the check's error row with the detail of the step that failed.
class CommandFailure {
  constructor(
    readonly detail: string,
    readonly error: string,
  ) {}
}

async function need<T>(
  call: Promise<CommandResult<T, string>>,
  failed = detail("commandFailed", "Command failed."),
): Promise<T> {
  const result = await call;
  if (result.status === "error") throw new CommandFailure(failed, String(result.error));
  return result.data;
}

const ok = (text: string): Outcome => ({ status: "ok", detail: text });
const warnWhen = (warn: boolean, warning: string, fine: string): Outcome =>
  warn ? { status: "warning", detail: warning } : ok(fine);

interface HealthCheck {
  id: string;
  label: string;
  run: () => Promise<Outcome>;
}

const CHECKS: HealthCheck[] = [
  {
    id: "settings",
    label: "Settings store",
    run: async () => (
      await need(commands.getAppSettings()),
      ok(detail("settings", "Settings loaded successfully without exposing stored secrets."))
    ),
  },
  {
    id: "app_directories",
    label: "App folders and logs",
    run: async () => {
      await need(commands.getAppDirPath(), detail("appDirectoryFailed", "App data folder could not be resolved."));
      await need(commands.getLogDirPath(), detail("logDirectoryFailed", "Log folder could not be resolved."));
      return ok(detail("appDirectories", "App data and log folders are reachable."));
    },
  },
  {
    id: "microphones",
    label: "Microphone input",
    run: async () => {
      const count = (await need(commands.getAvailableMicrophones())).length;
      return warnWhen(
        count === 0,
        detail("microphonesEmpty", "No microphone input devices are visible."),
        counted(
          "microphones",
          "{{count}} microphone input devices are visible.",
          "{{count}} microphone input device is visible.",
          count,
        ),
      );
    },
  },
  {
    id: "output_devices",
    label: "Speech output device",
    run: async () => {
      const count = (await need(commands.getAvailableOutputDevices())).length;
      return warnWhen(
        count === 0,
        detail("outputDevicesEmpty", "No output devices are visible."),
        counted("outputDevices", "{{count}} output devices are visible.", "{{count}} output device is visible.", count),
      );
    },
  },
  {
    id: "dictation_model",
    label: "Dictation model",
    run: async () => {
      const model = await need(commands.getTranscriptionModelStatus());
      return warnWhen(
        !model,
        detail(
          "dictationModelMissing",
          "No dictation model is currently loaded; the selected model may load on the next transcript.",
        ),
        detail("dictationModel", "{{model}} is currently loaded for dictation.", { model }),
      );
    },
  },
  {
    id: "model_catalogs",
    label: "Model catalogs",
    run: async () => {
      const { stt, llm, tts } = await need(commands.getModelPlatformOverview());
      return ok(
        detail("modelCatalogs", "Catalogs loaded with {{stt}} STT, {{llm}} refine, and {{tts}} speech models.", {
          stt: stt.models.length,
          llm: llm.models.length,
          tts: tts.models.length,
        }),
      );
    },
  },
  {
    id: "refine_models",
    label: "Refine providers",
    run: async () =>
      ok(
        counted(
          "refineModels",
          "{{count}} refine providers are available.",
          "{{count}} refine provider is available.",
          (await need(commands.getRefineModelCatalog())).providers.length,
        ),
      ),
  },
  {
    id: "screen_ocr_models",
    label: "Screen OCR",
    run: async () =>
      ok(
        counted(
          "screenOcrModels",
          "{{count}} Screen OCR models are available.",
          "{{count}} Screen OCR model is available.",
          (await need(commands.getOcrModelCatalog())).models.length,
        ),
      ),
  },
  {
    id: "speech_analysis",
    label: "Speech analysis",
    run: async () =>
      ok(
        counted(
          "speechAnalysis",
          "{{count}} speech analysis models are available.",
          "{{count}} speech analysis model is available.",
          (await need(commands.getSpeechAnalysisCatalog())).models.length,
        ),
      ),
  },
  {
    id: "tts_voices",
    label: "Speech voices",
    run: async () => {
      const count = (await need(commands.getAvailableTtsVoices())).length;
      return warnWhen(
        count === 0,
        detail("ttsVoicesEmpty", "No speech voices are available."),
        counted("ttsVoices", "{{count}} speech voices are available.", "{{count}} speech voice is available.", count),
      );
    },
  },
  {
    id: "tts_profiles",
    label: "Voice profiles",
    run: async () =>
      ok(
        counted(
          "ttsProfiles",
          "{{count}} voice profiles are stored.",
          "{{count}} voice profile is stored.",
          (await need(commands.listTtsVoiceProfiles())).length,
        ),
      ),
  },
  {
    id: "history",
    label: "History database",
    run: async () =>
      ok(
        counted(
          "history",
          "{{count}} history entries are indexed.",
          "{{count}} history entry is indexed.",
          (await need(commands.getHistoryEntriesPage(0, 1))).total,
        ),
      ),
  },
  {
    id: "write_rules",
    label: "Write rules",
    run: async () =>
      ok(
        counted(
          "writeRules",
          "{{count}} write rules are available.",
          "{{count}} write rule is available.",
          (await need(commands.listWriteRules())).length,
        ),
      ),
  },
  {
    id: "story_studio",
    label: "Story Studio",
    run: async () => {
      const jobs = (
        await need(commands.listStoryRenderJobs(), detail("storyJobsFailed", "Story render jobs could not be listed."))
      ).length;
      const audio = (
        await need(commands.listStoryAudio(), detail("storyAudioFailed", "Story audio could not be listed."))
      ).length;
      return ok(
        detail("storyStudio", "Story Studio has {{jobs}} render jobs and {{audio}} saved audio items.", {
          jobs,
          audio,
        }),
      );
    },
  },
  {
    id: "local_api",
    label: "Local API",
    run: async () => {
      const status = await need(commands.getHttpApiStatus());
      return warnWhen(
        !status.token_available,
        detail("localApiNoToken", "Local API configuration loaded, but no token is available."),
        detail("localApi", "Local API configuration is readable on port {{port}}.", { port: status.port }),
      );
    },
  },
  {
    id: "installed_apps",
    label: "App awareness",
    run: async () => {
      const count = (await need(commands.listInstalledApps())).length;
      return warnWhen(
        count === 0,
        detail("installedAppsEmpty", "No installed apps were returned for app-aware behavior."),
        counted(
          "installedApps",
          "{{count}} installed apps are visible for app-aware behavior.",
          "{{count}} installed app is visible for app-aware behavior.",
          count,
        ),
      );
    },
  },
];

async function runCheck({ id, label, run }: HealthCheck): Promise<HealthCheckResult> {
  const shownLabel = translate(`settings.diagnostics.featureHealth.features.${id}`, label);
  const started = performance.now();
  const elapsed = () => Math.round(performance.now() - started);
  try {
    const outcome = await run();
    return { id, label: shownLabel, ...outcome, elapsedMs: elapsed() };
  } catch (failure) {
    if (failure instanceof CommandFailure)
      return {
        id,
        label: shownLabel,
        status: "error",
        detail: failure.detail,
        error: failure.error,
        elapsedMs: elapsed(),
      };
    const message = failure instanceof Error ? failure.message : String(failure);
    return {
      id,
      label: shownLabel,
      status: "error",
      detail: detail("unexpectedFailure", "Unexpected check failure."),
      error: message,
      elapsedMs: elapsed(),
    };
  }
}

export const HEALTH_CHECK_COUNT = CHECKS.length;

export function runHealthChecks(): Promise<HealthCheckResult[]> {
  return Promise.all(CHECKS.map(runCheck));
}

export interface HealthSummary {
  total: number;
  ok: number;
  warnings: number;
  errors: number;
  overall: "healthy" | "warning" | "error";
}

export function summarize(results: readonly HealthCheckResult[]): HealthSummary {
  const count = (status: HealthStatus) => results.filter((r) => r.status === status).length;
  const [okCount, warnings, errors] = [count("ok"), count("warning"), count("error")];
  const overall = errors > 0 ? "error" : warnings > 0 ? "warning" : "healthy";
  return { total: results.length, ok: okCount, warnings, errors, overall };
}

export function reportText(results: readonly HealthCheckResult[], generated: Date): string {
  const summary = summarize(results);
  const lines = [
    "Wim Dax feature health report",
    `Generated: ${generated.toISOString()}`,
    `Overall: ${summary.overall}`,
    `Summary: ${summary.ok} ok, ${summary.warnings} warning, ${summary.errors} error`,
    "",
  ];
  for (const result of results) {
    lines.push(`[${result.status.toUpperCase()}] ${result.label} (${result.elapsedMs} ms)`, `  ${result.detail}`);
    if (result.error) lines.push(`  Error: ${result.error}`);
  }
  return lines.join("\n");
}
