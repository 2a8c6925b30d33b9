// Which speech models a filter lets through, where each is listed and what its card shows.
import type { ModelInfo } from "../bindings/types";
import type { ModelCardStatus } from "../modelCards/ModelCard";
import { guessProviderFromName, providerDisplayName } from "../providers/providerNames";
import type { ModelStoreState } from "../stores/modelStore";

export interface OverviewModel {
  id: string;
  provider_id?: string;
  runtime?: { label?: string };
  license_label?: string;
  source_label?: string;
  source_url?: string;
  runnable?: boolean;
  readiness_status?: string | null;
  readiness_issues?: string[];
}

export interface PlatformOverview {
  providers: { id: string; label: string }[];
  models: OverviewModel[];
}

export interface ModelFilter {
  language: string;
  provider: string;
  search: string;
}

/** The speech part of `get_model_platform_overview_json`, or nothing when the text is not it. */
export function parseOverview(text: string): PlatformOverview | null {
  const parsed = JSON.parse(text) as { stt?: Partial<PlatformOverview> };
  const stt = parsed?.stt;
  if (!stt) return null;
  return {
    providers: Array.isArray(stt.providers) ? stt.providers : [],
    models: Array.isArray(stt.models) ? stt.models : [],
  };
}

export function overviewModel(overview: PlatformOverview | null, id: string): OverviewModel | undefined {
  return overview?.models.find((model) => model.id === id);
}

/** Why the model cannot run on this computer, when the overview says it cannot. */
export function unavailableReason(overview: PlatformOverview | null, id: string): string | undefined {
  const row = overviewModel(overview, id);
  if (row?.readiness_status !== "unavailable") return undefined;
  return row.readiness_issues?.[0] ?? "";
}

/** The same list with the models that cannot run here moved to its end, each part in its order. */
export function runnableFirst(models: ModelInfo[], overview: PlatformOverview | null): ModelInfo[] {
  const unavailable = (model: ModelInfo) => unavailableReason(overview, model.id) !== undefined;
  return [...models.filter((model) => !unavailable(model)), ...models.filter(unavailable)];
}

export function filterActive(filter: ModelFilter): boolean {
  return filter.language !== "all" || filter.provider !== "all" || filter.search.trim() !== "";
}

export function passesFilter(model: ModelInfo, filter: ModelFilter, overview: PlatformOverview | null): boolean {
  const providerId = overviewModel(overview, model.id)?.provider_id ?? "";
  if (filter.provider !== "all" && providerId !== filter.provider) return false;
  if (filter.language !== "all" && !(model.supported_languages ?? []).includes(filter.language)) return false;
  const search = filter.search.trim().toLowerCase();
  if (!search) return true;
  return [model.name, model.id, model.description, providerId].join(" ").toLowerCase().includes(search);
}

type Progress = Pick<ModelStoreState, "downloading" | "extracting" | "currentModel">;

export function onDevice(model: ModelInfo, state: Progress): boolean {
  return model.is_custom || model.is_downloaded || state.downloading.has(model.id) || state.extracting.has(model.id);
}

export function cardStatus(model: ModelInfo, state: Progress, switching: string | null): ModelCardStatus {
  if (state.extracting.has(model.id)) return "extracting";
  if (state.downloading.has(model.id)) return "downloading";
  if (switching === model.id) return "switching";
  if (state.currentModel === model.id) return "active";
  return model.is_downloaded ? "available" : "downloadable";
}

/** The overview's provider label, unless it names a runtime where the model's name tells the maker. */
export function providerLabel(model: ModelInfo, overview: PlatformOverview | null): { id: string; label: string } {
  const guessed = guessProviderFromName(`${model.name} ${model.id}`) ?? "generic";
  const providerId = overviewModel(overview, model.id)?.provider_id;
  const label = overview?.providers.find((provider) => provider.id === providerId)?.label;
  if (label && (!/runtime/i.test(label) || guessed === "generic")) return { id: guessed, label };
  return { id: guessed, label: providerDisplayName(guessed) };
}
