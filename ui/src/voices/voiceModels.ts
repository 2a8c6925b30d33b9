// Choosing, ranking and labelling speech models in the voice pages.
import { baseLanguage } from "./voiceLocales";
import { MODEL_SIZES } from "./modelSizes";
import type { VoiceModel, VoiceProvider } from "./voiceTypes";

function keepScore(model: VoiceModel): number {
  return (
    16 * Number(!!model.active) +
    8 * Number(!!model.selected) +
    4 * Number(!!model.installed) +
    2 * Number(!!model.runnable) +
    Number(model.source_kind === "runtime")
  );
}

/** One model per provider and id: the most relevant copy, the first on a tie. */
export function dedupeVoiceModels(models: VoiceModel[]): VoiceModel[] {
  const kept = new Map<string, VoiceModel>();
  for (const model of models) {
    const key = `${model.provider_id}::${model.id}`;
    const current = kept.get(key);
    if (!current || keepScore(model) > keepScore(current)) kept.set(key, model);
  }
  return [...kept.values()];
}

export function visibleVoiceProviders(providers: VoiceProvider[], models: VoiceModel[]): VoiceProvider[] {
  return providers.filter(
    (provider) =>
      provider.available ||
      models.some((m) => m.provider_id === provider.id && (m.installed || m.runnable || m.selected || m.active)),
  );
}

export function pickVoiceModel(models: VoiceModel[], providerId: string, modelId: string): VoiceModel | null {
  return (
    models.find((m) => m.provider_id === providerId && m.id === modelId) ??
    models.find((m) => m.provider_id === providerId) ??
    models[0] ??
    null
  );
}

export function isVoiceModelReady(model: VoiceModel): boolean {
  return !!model.runnable && (!model.downloadable || !!model.installed);
}

export function canDeleteVoiceModel(model: VoiceModel): boolean {
  return !!model.installed && model.provider_id !== "system_builtin" && model.storage_location !== "external";
}

export function fileNameOfPath(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut >= 0 ? path.slice(cut + 1) : path;
}

export function labelWithSuffix(label: string, suffix?: string | null): string {
  return suffix ? `${label} (${suffix})` : label;
}

export function sourceKindLabel(sourceKind: string | null | undefined): string {
  return sourceKind === "runtime" ? "Runtime" : "Built-in";
}

export function languageChips(model: VoiceModel): string[] {
  const languages = model.supported_languages?.length ? model.supported_languages : model.locale ? [model.locale] : [];
  return languages.map((code) => baseLanguage(code).slice(0, 3).toUpperCase());
}

export function languageSummary(model: VoiceModel): string {
  const chips = languageChips(model);
  if (chips.length <= 1) return chips[0] ?? "";
  return `${chips[0]}+${chips.length - 1}`;
}

export function supportsLanguage(model: VoiceModel, language: string): boolean {
  return (
    (model.supported_languages ?? []).includes(language) || (!!model.locale && baseLanguage(model.locale) === language)
  );
}

const HUB_HOST = "huggingface.co";

/** The hub repository ("owner/name") behind a sidecar model, from its address or its id. */
export function hubRepositoryOf(model: VoiceModel): string | null {
  if (model.provider_id !== "local_sidecar_api") return null;
  if (model.source_url) {
    try {
      const url = new URL(model.source_url);
      const segments = url.pathname.split("/").filter((s) => s.length > 0);
      if (url.hostname.replace(/^www\./, "") === HUB_HOST && segments.length >= 2) {
        return `${segments[0]}/${segments[1]}`;
      }
    } catch {
      // Not an address; fall through to the id.
    }
  }
  return model.id.includes("/") ? model.id : null;
}

type Translate = (key: string, defaultValue: string) => string;

export function modelSizeLabel(model: VoiceModel, translate: Translate): string {
  const keys = [model.id, model.id.toLowerCase(), model.label, model.label.toLowerCase()];
  const known = keys.map((key) => MODEL_SIZES[key]).find((size) => size !== undefined);
  if (known) return known;
  if (model.downloadable) return translate("modelHub.chips.sizeUnknown", "Size unknown");
  if (model.capabilities?.local_only) return translate("modelHub.chips.internalStorage", "Internal");
  return translate("modelHub.chips.externalStorage", "External storage");
}
