// One row per listed voice (or per model without voices), and their order.
import { voiceAvatarGradient } from "./avatarGradient";
import { voiceCapabilities } from "./expressionProfiles";
import { accentOfLocale, flagText, isMultiple, languageNames, languageOfLocale } from "./voiceLocales";
import type { Voice, VoiceCapabilities, VoiceGender, VoiceModel, VoiceRow } from "./voiceTypes";

// The part before the first "_" ("af", "f2", "female"), or a whole word between "_" or "-".
const FEMALE = /^(?:[a-z]f|f\d+|female)(?:_|$)|(?:^|[_-])(?:female|woman|girl)(?=[_-]|$)/;
const MALE = /^(?:[a-z]m|m\d+|male)(?:_|$)|(?:^|[_-])(?:male|man|boy)(?=[_-]|$)/;

export function voiceGender(voiceId: string): VoiceGender | null {
  const id = voiceId.toLowerCase();
  if (FEMALE.test(id)) return "female";
  if (MALE.test(id)) return "male";
  return null;
}

function localeOfModel(model: VoiceModel): string | null {
  if (model.locale) return model.locale;
  const languages = (model.supported_languages ?? []).map((l) => l.trim()).filter((l) => l.length > 0);
  if (languages.some(isMultiple) || languages.length > 2) return "mul";
  return languages.length > 0 ? languages.join("/") : null;
}

const LEADS = { female: "Female voice preset", male: "Male voice preset", none: "Voice preset" };

function describe(gender: VoiceGender | null, forLanguage: string, modelLabel: string) {
  const lead = LEADS[gender ?? "none"];
  return forLanguage ? `${lead}${forLanguage}, from ${modelLabel}.` : `${lead} from ${modelLabel}.`;
}

interface LocaleFacts {
  language: string | null;
  accent: string | null;
  flag: string;
  // " for <languages> (<accent>)", or "" without a language.
  forLanguage: string;
}

// Rows share few locales; their facts are worked out once per locale.
const localeFacts = new Map<string | null, LocaleFacts>();

function factsOf(locale: string | null): LocaleFacts {
  let facts = localeFacts.get(locale);
  if (!facts) {
    const language = languageOfLocale(locale);
    const accent = accentOfLocale(locale);
    const forLanguage = language ? ` for ${languageNames(language)}${accent ? ` (${accent})` : ""}` : "";
    facts = { language, accent, flag: flagText(locale), forLanguage };
    localeFacts.set(locale, facts);
  }
  return facts;
}

function buildRow(model: VoiceModel, voice: Voice | null, capabilities: VoiceCapabilities): VoiceRow {
  const locale = voice?.locale || localeOfModel(model);
  const { language, accent, flag, forLanguage } = factsOf(locale);
  const gender = voice ? voiceGender(voice.id) : null;
  const id = `${model.provider_id}::${model.id}::${voice?.id ?? "__model__"}`;
  const description = describe(gender, forLanguage, model.label);
  const voiceLabel = voice?.label ?? model.label;
  const searchText = [
    voiceLabel,
    voice?.id,
    model.label,
    model.id,
    model.provider_id,
    locale,
    language,
    accent,
    gender,
    capabilities.supportsExpressions ? "expressions" : null,
    capabilities.supportsPrompts ? "prompts" : null,
    description,
  ]
    .filter((part): part is string => !!part)
    .join(" ")
    .toLowerCase();
  return {
    id,
    providerId: model.provider_id,
    modelId: model.id,
    modelLabel: model.label,
    voiceId: voice?.id ?? null,
    voiceLabel,
    locale,
    language,
    accent,
    countryFlag: flag,
    gender,
    description,
    avatarGradient: voiceAvatarGradient(id),
    capabilities,
    searchText,
  };
}

export function voiceModelKey(model: Pick<VoiceModel, "provider_id" | "id"> | null | undefined): string {
  return model ? `${model.provider_id}::${model.id}` : "__none__";
}

/** Voices are keyed by the model's provider id and model id joined by "::". */
export function buildVoiceRows(models: VoiceModel[], voicesByModel: Record<string, Voice[]>): VoiceRow[] {
  return models.flatMap((model) => {
    const voices = voicesByModel[voiceModelKey(model)] ?? [];
    const capabilities = voiceCapabilities(model);
    if (voices.length === 0) return [buildRow(model, null, capabilities)];
    return voices.map((voice) => buildRow(model, voice, capabilities));
  });
}

function group(row: VoiceRow): number {
  const english = row.language === "en";
  if (row.locale?.toLowerCase() === "en-us" || (english && row.accent === "US")) return 0;
  if (english && row.accent) return 1;
  if (english) return 2;
  if (row.accent) return 3;
  return row.language ? 4 : 5;
}

const compareText = (a: string | null, b: string | null) => (a ?? "").localeCompare(b ?? "");

export function sortVoiceRows(rows: VoiceRow[]): VoiceRow[] {
  return [...rows].sort(
    (a, b) =>
      group(a) - group(b) ||
      compareText(a.accent, b.accent) ||
      compareText(a.language, b.language) ||
      compareText(a.modelLabel, b.modelLabel) ||
      compareText(a.voiceLabel, b.voiceLabel) ||
      compareText(a.id, b.id),
  );
}
