// Which speech output model and voice best serve a language: language scores first, then how
// much each provider is preferred.

import type { CatalogModelDescriptor, VoiceInfo } from "../bindings/types";

const normalise = (code: string | null | undefined) => (code ?? "").trim().toLowerCase().replaceAll("_", "-");

// The scripts of Chinese are bases of their own.
function base(code: string) {
  if (code.startsWith("zh-hans") || code.startsWith("zh-hant")) return code.slice(0, 7);
  return code.split("-")[0];
}

const isPlainChinese = (code: string) => code === "zh" || code === "zh-cn";

export function languageScore(a: string | null | undefined, b: string | null | undefined): number {
  const left = normalise(a);
  const right = normalise(b);
  if (!left || !right) return 0;
  if (left === right || (isPlainChinese(left) && isPlainChinese(right))) return 3;
  return base(left) === base(right) ? 2 : 0;
}

export function modelLanguages(model: CatalogModelDescriptor): string[] {
  if (model.supported_languages.length > 0) return model.supported_languages;
  return model.locale ? [model.locale] : [];
}

export function modelLanguageScore(model: CatalogModelDescriptor, language: string): number {
  return Math.max(0, ...modelLanguages(model).map((code) => languageScore(code, language)));
}

const PROVIDER_SCORES: Record<string, number> = {
  openvoice: 5,
  kokoro: 4,
  xtts: 3,
  sherpa_pack: 2,
  system_builtin: 1,
};
const EXCLUDED_PROVIDERS = new Set(["qwen3_native", "local_sidecar_api"]);

export const providerScore = (provider: string) => PROVIDER_SCORES[provider] ?? 0;

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function bestSpeechModel(models: CatalogModelDescriptor[], language: string) {
  return models
    .filter((model) => model.runnable && !EXCLUDED_PROVIDERS.has(model.provider_id))
    .filter((model) => providerScore(model.provider_id) > 0)
    .map((model) => ({ model, score: modelLanguageScore(model, language) }))
    .filter(({ score }) => score > 0)
    .sort(
      (a, b) =>
        b.score - a.score ||
        providerScore(b.model.provider_id) - providerScore(a.model.provider_id) ||
        byText(a.model.provider_id, b.model.provider_id) ||
        byText(a.model.id, b.model.id),
    )[0]?.model;
}

export function defaultVoiceId(provider: string, language: string): string | undefined {
  if (provider === "kokoro") return "af_heart";
  if (provider === "openvoice") return languageScore(language, "en") > 0 ? "en-default" : undefined;
  if (provider === "xtts") return `sample:${language === "zh" ? "zh-cn" : language}`;
  return undefined;
}

export function bestVoice(voices: VoiceInfo[], provider: string, language: string) {
  const fallback = defaultVoiceId(provider, language);
  const ranked = voices
    .map((voice) => ({ voice, score: languageScore(voice.locale, language) }))
    .sort(
      (a, b) =>
        b.score - a.score ||
        Number(b.voice.id === fallback) - Number(a.voice.id === fallback) ||
        byText(a.voice.id, b.voice.id),
    );
  if (ranked[0] && ranked[0].score > 0) return ranked[0].voice;
  return voices.find((voice) => voice.id === fallback);
}
