// Aligns speech recognition and speech output with the interface language.
import type {
  CatalogModelDescriptor,
  ModelPlatformOverview,
  TtsVoicePreset,
  VoiceInfo,
} from "../bindings/types";
import { commands } from "../bindings/commands";
import type { SettingsStore, SyncResult } from "./settingsStore";
import { translate } from "./translate";

export type LanguageSyncMode = "auto" | "manual";

const MESSAGES = "settings.globalLanguageSync.messages";

const message = (name: string, text: string, values?: Record<string, unknown>) =>
  translate(`${MESSAGES}.${name}`, text, values);

const PROVIDER_SCORES: Record<string, number> = {
  openvoice: 5,
  kokoro: 4,
  xtts: 3,
  sherpa_pack: 2,
  system_builtin: 1,
};

const EXCLUDED_PROVIDERS = new Set(["qwen3_native", "local_sidecar_api"]);

const normalise = (code: string) => code.trim().toLowerCase().replace(/_/g, "-");

function base(code: string): string {
  if (code.startsWith("zh-hans") || code.startsWith("zh-hant")) return code.slice(0, 7);
  return code.split("-")[0];
}

/** 3 for the same language, 2 for the same base language, else 0. */
export function languageScore(a: string, b: string): number {
  const x = normalise(a);
  const y = normalise(b);
  if (!x || !y) return 0;
  const chinese = (c: string) => c === "zh" || c === "zh-cn";
  if (x === y || (chinese(x) && chinese(y))) return 3;
  return base(x) === base(y) ? 2 : 0;
}

function bestScore(languages: string[], language: string): number {
  return Math.max(0, ...languages.map((l) => languageScore(l, language)));
}

const modelLanguages = (model: CatalogModelDescriptor) =>
  model.supported_languages.length > 0 ? model.supported_languages : model.locale ? [model.locale] : [];

function recognitionLanguage(language: string): string {
  const l = language.trim();
  if (!l) return "auto";
  if (l === "zh") return "zh-Hans";
  if (l === "zh-TW") return "zh-Hant";
  return l.split("-")[0].toLowerCase();
}

function speechLanguage(language: string): string {
  const l = language.trim();
  if (!l) return "en";
  if (l === "zh" || l === "zh-TW") return "zh";
  return l.split("-")[0].toLowerCase();
}

function languageLabel(code: string, interfaceLanguage: string): string {
  try {
    return new Intl.DisplayNames([interfaceLanguage || "en"], { type: "language" }).of(code) ?? code;
  } catch {
    return code;
  }
}

async function readOverview(): Promise<ModelPlatformOverview> {
  const result = await commands.getModelPlatformOverviewJson();
  if (result.status === "error") throw new Error(String(result.error));
  try {
    return JSON.parse(result.data) as ModelPlatformOverview;
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`get_model_platform_overview_json returned malformed data: ${reason}`);
  }
}

async function syncRecognition(store: SettingsStore, overview: ModelPlatformOverview, interfaceLanguage: string) {
  const wanted = recognitionLanguage(interfaceLanguage);
  const settings = store.getSnapshot().settings!;
  const modelId = overview.selection?.selected_stt_model_id ?? settings.selected_stt_model_id;
  const model = overview.stt.models.find((m) => m.id === modelId);
  const target = model && bestScore(modelLanguages(model), wanted) > 0 ? wanted : "auto";
  const stored = settings.selected_language || "auto";
  const language = languageLabel(target, interfaceLanguage);
  if (stored === target) {
    return target === "auto"
      ? message("sttStayedAuto", "Speech recognition stays on Auto.")
      : message("sttStayed", "Speech recognition stays on {{language}}.", { language });
  }
  store.setLocal("selected_language", target);
  const result = await commands.changeSelectedLanguageSetting(target).catch((e: unknown) => ({
    status: "error" as const,
    error: e instanceof Error ? e.message : String(e),
  }));
  if (result.status === "error") {
    store.setLocal("selected_language", settings.selected_language);
    return result.error
      ? message("sttSyncFailedDetail", "Could not change the recognition language: {{error}}", { error: result.error })
      : message("sttSyncFailed", "Could not change the recognition language.");
  }
  return target === "auto"
    ? message("sttSwitchedAuto", "Speech recognition switched to Auto.")
    : message("sttSwitched", "Speech recognition switched to {{language}}.", { language });
}

function chooseSpeechModel(overview: ModelPlatformOverview, current: CatalogModelDescriptor | undefined, language: string, mode: LanguageSyncMode) {
  if (mode === "auto" && current?.runnable && bestScore(modelLanguages(current), language) > 0) return current;
  const scored = overview.tts.models
    .filter((m) => m.runnable && !EXCLUDED_PROVIDERS.has(m.provider_id) && (PROVIDER_SCORES[m.provider_id] ?? 0) > 0)
    .map((m) => ({ m, score: bestScore(modelLanguages(m), language) }))
    .filter(({ score }) => score > 0);
  scored.sort(
    (a, b) =>
      b.score - a.score ||
      (PROVIDER_SCORES[b.m.provider_id] ?? 0) - (PROVIDER_SCORES[a.m.provider_id] ?? 0) ||
      a.m.provider_id.localeCompare(b.m.provider_id) ||
      a.m.id.localeCompare(b.m.id),
  );
  return scored[0]?.m;
}

function defaultVoiceId(providerId: string, language: string): string | null {
  if (providerId === "kokoro") return "af_heart";
  if (providerId === "openvoice") return language === "en" ? "en-default" : null;
  if (providerId === "xtts") return `sample:${language === "zh" ? "zh-cn" : language}`;
  return null;
}

function activePresetOf(presets: TtsVoicePreset[], activeId: string | null) {
  return presets.find((p) => p.id === activeId) ?? presets[0];
}

function chooseVoice(voices: VoiceInfo[], providerId: string, language: string, keep: string | null) {
  const score = (v: VoiceInfo) => (v.locale ? languageScore(v.locale, language) : 0);
  const kept = keep ? voices.find((v) => v.id === keep) : undefined;
  if (kept && score(kept) > 0) return kept;
  const fallback = defaultVoiceId(providerId, language);
  const sorted = [...voices].sort(
    (a, b) => score(b) - score(a) || Number(b.id === fallback) - Number(a.id === fallback) || a.id.localeCompare(b.id),
  );
  if (sorted[0] && score(sorted[0]) > 0) return sorted[0];
  return voices.find((v) => v.id === fallback) ?? null;
}

async function syncSpeech(store: SettingsStore, overview: ModelPlatformOverview, language: string, mode: LanguageSyncMode) {
  const settings = store.getSnapshot().settings!;
  const current = overview.tts.models.find(
    (m) => m.provider_id === settings.selected_tts_provider_id && m.id === settings.selected_tts_model_id,
  );
  const chosen = chooseSpeechModel(overview, current, language, mode);
  if (!chosen) return message("ttsNoModel", "No speech model speaks {{language}}.", { language });
  const preserved = mode === "auto" && chosen === current;
  if (!preserved) {
    const result = await commands.setTtsPlatformSelection(chosen.provider_id, chosen.id);
    if (result.status === "error") throw new Error(String(result.error));
    await store.refreshSettings();
  }
  const voices = await commands.getAvailableTtsVoices().then((r) => (r.status === "ok" ? r.data : []));
  const now = store.getSnapshot().settings!;
  const currentVoice =
    activePresetOf(now.tts_voice_presets ?? [], now.tts_active_preset_id)?.voice_id ??
    now.selected_tts_voice_id ??
    now.tts_default_voice_id;
  const voice = chooseVoice(voices, chosen.provider_id, language, preserved ? currentVoice : null);
  if (voice || !preserved) await store.setVoiceSelection(voice?.id ?? null, voice);
  if (voice) return message("ttsUsing", "Speech output uses {{voice}} of {{model}}.", { model: chosen.label, voice: voice.label });
  return preserved
    ? message("ttsKept", "Speech output keeps its voice.")
    : message("ttsSwitched", "Speech output switched to an automatic voice.");
}

/** The global language sync behind the settings store's operation of that name. */
export async function runGlobalLanguageSync(store: SettingsStore, interfaceLanguage: string, mode: LanguageSyncMode): Promise<SyncResult> {
  const settings = store.getSnapshot().settings;
  if (!settings) return { message: message("stillLoading", "Settings are still loading.") };
  return store.whileMarked("global_language_sync", async () => {
    let overview: ModelPlatformOverview;
    let recognition: string;
    try {
      overview = await readOverview();
      recognition = await syncRecognition(store, overview, interfaceLanguage);
    } catch (error) {
      const detail = error instanceof Error ? error.message : String(error);
      return { message: message("sttSyncFailedDetail", "Could not change the recognition language: {{error}}", { error: detail }) };
    }
    if (store.getSnapshot().settings?.tts_enabled === false) {
      return { message: `${recognition} ${message("ttsDisabled", "Speech output is off.")}` };
    }
    const speech = await syncSpeech(store, overview, speechLanguage(interfaceLanguage), mode).catch((error: unknown) =>
      error instanceof Error && error.message
        ? message("ttsSyncFailedDetail", "Could not change the speech voice: {{error}}", { error: error.message })
        : message("ttsSyncFailed", "Could not change the speech voice."),
    );
    return { message: `${recognition} ${speech}` };
  });
}
