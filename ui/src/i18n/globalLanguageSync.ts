// Aligns speech recognition and speech output with the interface language, on behalf of the
// settings store, and says in one message what it did.

import type { TFunction } from "i18next";
import { commands } from "../bindings/commands";
import { dataOf } from "../lib/commandResult";
import type { AppSettings, CatalogModelDescriptor, ModelPlatformOverview, VoiceInfo } from "../bindings/types";
import { RECOGNITION_LANGUAGES, recognitionLanguageName } from "./recognitionLanguages";
import { bestSpeechModel, bestVoice, languageScore, modelLanguageScore } from "./speechChoice";

// What the sync needs of the settings store.
export interface LanguageSyncStore {
  settings(): AppSettings | null;
  setUpdating(key: string, updating: boolean): void;
  updateLocal(patch: Partial<AppSettings>): void;
  refreshSettings(): Promise<void>;
  setVoiceSelection(id: string | null, voice: VoiceInfo | null): Promise<void>;
}

export type SyncMode = "auto" | "manual";

const MESSAGES = "settings.globalLanguageSync.messages.";

export function recognitionLanguageFor(language: string): string {
  const code = language.trim();
  if (!code) return "auto";
  if (code === "zh") return "zh-Hans";
  if (code === "zh-TW") return "zh-Hant";
  return code.split("-")[0].toLowerCase();
}

export function speechLanguageFor(language: string): string {
  const code = language.trim();
  if (!code) return "en";
  if (code === "zh" || code === "zh-TW") return "zh";
  return code.split("-")[0].toLowerCase();
}

const errorText = (failure: unknown) =>
  failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";

// A failed command's text, thrown so the step's failure message can show it.
export async function readModelOverview(): Promise<ModelPlatformOverview> {
  const text = await dataOf(commands.getModelPlatformOverviewJson());
  try {
    return JSON.parse(text) as ModelPlatformOverview;
  } catch (failure) {
    throw new Error(`get_model_platform_overview_json returned malformed data: ${errorText(failure)}`);
  }
}

class Sync {
  constructor(
    private readonly store: LanguageSyncStore,
    private readonly t: TFunction,
  ) {}

  message(key: string, values: Record<string, unknown> = {}) {
    return this.t(MESSAGES + key, values) as string;
  }

  failure(key: string, failure: unknown) {
    const error = errorText(failure);
    return error ? this.message(`${key}Detail`, { error }) : this.message(key);
  }

  async recognition(target: string, interfaceLanguage: string, settings: AppSettings) {
    const stored = settings.selected_language;
    const current = stored || "auto";
    const entry = RECOGNITION_LANGUAGES.find((item) => item.value === target);
    const language = entry ? recognitionLanguageName(entry, interfaceLanguage) : target;
    if (current === target) {
      return target === "auto" ? this.message("sttStayedAuto") : this.message("sttStayed", { language });
    }
    this.store.updateLocal({ selected_language: target });
    try {
      await dataOf(commands.changeSelectedLanguageSetting(target));
    } catch (failure) {
      this.store.updateLocal({ selected_language: stored });
      return this.failure("sttSyncFailed", failure);
    }
    return target === "auto" ? this.message("sttSwitchedAuto") : this.message("sttSwitched", { language });
  }

  async speech(language: string, mode: SyncMode, overview: ModelPlatformOverview) {
    const settings = this.store.settings()!;
    const models = overview.tts.models;
    const current = models.find(
      (model) => model.id === settings.selected_tts_model_id && model.provider_id === settings.selected_tts_provider_id,
    );
    const keepCurrent = mode === "auto" && current?.runnable && modelLanguageScore(current, language) > 0;
    const chosen = keepCurrent ? current : bestSpeechModel(models, language);
    if (!chosen) return this.message("ttsNoModel", { language });
    const preserved = mode === "auto" && chosen === current;
    if (!preserved) {
      await dataOf(commands.setTtsPlatformSelection(chosen.provider_id, chosen.id));
      await this.store.refreshSettings();
    }
    return this.voice(chosen, language, preserved);
  }

  async voice(model: CatalogModelDescriptor, language: string, preserved: boolean) {
    const result = await commands.getAvailableTtsVoices();
    const voices = result.status === "ok" ? result.data : [];
    const currentId = currentVoiceId(this.store.settings()!);
    const current = voices.find((voice) => voice.id === currentId);
    const stays = preserved && current && languageScore(current.locale, language) > 0;
    const voice = stays ? current : bestVoice(voices, model.provider_id, language);
    if (!stays && (voice || !preserved)) {
      await this.store.setVoiceSelection(voice?.id ?? null, voice ?? null);
    }
    if (voice) return this.message("ttsUsing", { model: model.label, voice: voice.label });
    return preserved ? this.message("ttsKept") : this.message("ttsSwitched");
  }
}

function currentVoiceId(settings: AppSettings): string | null {
  const presets = settings.tts_voice_presets ?? [];
  const active = presets.find((preset) => preset.id === settings.tts_active_preset_id) ?? presets[0];
  return active?.voice_id || settings.selected_tts_voice_id || settings.tts_default_voice_id;
}

function activeRecognitionTarget(overview: ModelPlatformOverview, settings: AppSettings, wanted: string): string {
  const id = settings.selected_stt_model_id || overview.selection.selected_stt_model_id;
  const model = overview.stt.models.find((item) => item.id === id);
  return model && modelLanguageScore(model, wanted) > 0 ? wanted : "auto";
}

export async function globalLanguageSync(
  interfaceLanguage: string,
  mode: SyncMode,
  store: LanguageSyncStore,
  t: TFunction,
): Promise<string> {
  const sync = new Sync(store, t);
  const settings = store.settings();
  if (!settings) return sync.message("stillLoading");
  store.setUpdating("global_language_sync", true);
  try {
    let overview: ModelPlatformOverview;
    try {
      overview = await readModelOverview();
    } catch (failure) {
      return sync.failure("sttSyncFailed", failure);
    }
    const wanted = recognitionLanguageFor(interfaceLanguage);
    const target = wanted === "auto" ? "auto" : activeRecognitionTarget(overview, settings, wanted);
    const recognition = await sync.recognition(target, interfaceLanguage, settings);
    if (store.settings()?.tts_enabled === false) {
      return `${recognition} ${sync.message("ttsDisabled")}`;
    }
    try {
      const speech = await sync.speech(speechLanguageFor(interfaceLanguage), mode, overview);
      return `${recognition} ${speech}`;
    } catch (failure) {
      return `${recognition} ${sync.failure("ttsSyncFailed", failure)}`;
    }
  } finally {
    store.setUpdating("global_language_sync", false);
  }
}
