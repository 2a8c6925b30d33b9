// The speech recognition models: the active one, those on this device and those to download.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ModelInfo } from "../bindings/types";
import { commands } from "../bindings/commands";
import { findRecognitionBenchmark } from "../benchmarks/recognitionResults";
import { ModelListToolbar, sortOptions, type FilterControl } from "../components/ModelListToolbar";
import { sortModelList } from "../components/modelListOrder";
import { EmptyState } from "../components/SmallParts";
import { RECOGNITION_LANGUAGES } from "../i18n/recognitionLanguages";
import { ModelCard } from "../modelCards/ModelCard";
import { PageLoading } from "../pages/PageLoading";
import { ProviderIcon } from "../providers/ProviderIcon";
import { useModelStore } from "../stores/useModelStore";
import { EvaluationPanel } from "./EvaluationPanel";
import "./speechModels.css";
import {
  cardStatus,
  filterActive,
  onDevice,
  overviewModel,
  parseOverview,
  passesFilter,
  providerLabel,
  runnableFirst,
  unavailableReason,
  type PlatformOverview,
} from "./speechModelRules";

export interface ExternalFilters {
  language: string;
  provider: string;
  sort: string;
  setLanguage: (value: string) => void;
  setProvider: (value: string) => void;
  setSort: (value: string) => void;
}

interface DictateModelsSectionProps {
  toolbarTargetId?: string;
  showActiveModelBanner?: boolean;
  hubSearchText?: string;
  externalFilters?: ExternalFilters;
  hubFilterLabels?: boolean;
  showEvaluationPanel?: boolean;
}

function usePlatformOverview(models: ModelInfo[], currentModel: string): PlatformOverview | null {
  const [overview, setOverview] = useState<PlatformOverview | null>(null);
  useEffect(() => {
    let active = true;
    const load = async () => {
      try {
        const result = await commands.getModelPlatformOverviewJson();
        if (result.status === "error") throw new Error(String(result.error));
        if (active) setOverview(parseOverview(result.data));
      } catch (error) {
        console.error("Failed to load model platform overview:", error);
      }
    };
    void load();
    return () => {
      active = false;
    };
  }, [models, currentModel]);
  return overview;
}

function useFilterState(external: ExternalFilters | undefined) {
  const [language, setLanguage] = useState("all");
  const [provider, setProvider] = useState("all");
  const [sort, setSort] = useState("best_match");
  return external ?? { language, provider, sort, setLanguage, setProvider, setSort };
}

const EMPTY_TEXTS: Record<string, string> = {
  noDownloadedMatch: "No downloaded models match the current filters.",
  noDownloadedMatchHint: "Clear the search or filters, or download a compatible model below.",
  noDownloaded: "No downloaded speech models yet.",
  noDownloadedHint: "Download one from Available Models to start dictating offline.",
  noAvailableMatch: "No available models match the current filters.",
  noAvailableMatchHint: "Try different filters or clear them to browse the full catalog.",
  allDownloaded: "All listed speech models are already downloaded.",
  allDownloadedHint: "You already have every currently listed speech model on this device.",
};

interface ModelListProps {
  testId: string;
  models: ModelInfo[];
  card: (model: ModelInfo) => ReactNode;
  empty: [string, string];
}

function ModelList({ testId, models, card, empty }: ModelListProps) {
  const { t } = useTranslation();
  const [title, hint] = empty.map((key) => t(`modelHub.speech.${key}`, { defaultValue: EMPTY_TEXTS[key] }));
  return (
    <div className="speech-models__list" data-testid={testId}>
      {models.length > 0 ? models.map(card) : <EmptyState title={title} description={hint} />}
    </div>
  );
}

export function DictateModelsSection(props: DictateModelsSectionProps) {
  const { t } = useTranslation();
  const store = useModelStore();
  const overview = usePlatformOverview(store.models, store.currentModel);
  const filters = useFilterState(props.externalFilters);
  const [switching, setSwitching] = useState<string | null>(null);
  const hub = props.hubFilterLabels === true;

  const languageOptions = useMemo(
    () => [
      {
        value: "all",
        label: hub
          ? t("modelHub.filters.language", { defaultValue: "Language" })
          : t("modelHub.filters.allLanguages", { defaultValue: "All Languages" }),
      },
      ...RECOGNITION_LANGUAGES.filter((entry) => entry.value !== "auto"),
    ],
    [hub, t],
  );
  const providerOptions = useMemo(
    () => [
      {
        value: "all",
        label: hub
          ? t("modelHub.filters.provider", { defaultValue: "Provider" })
          : t("modelHub.filters.allProviders", { defaultValue: "All providers" }),
      },
      ...(overview?.providers ?? []).map((provider) => ({ value: provider.id, label: provider.label })),
    ],
    [hub, t, overview],
  );

  // Own filters only: a value the catalogue no longer offers returns to all.
  const { setProvider, setLanguage } = filters;
  useEffect(() => {
    if (props.externalFilters || !overview) return;
    if (!providerOptions.some((option) => option.value === filters.provider)) setProvider("all");
    if (!languageOptions.some((option) => option.value === filters.language)) setLanguage("all");
  }, [
    props.externalFilters,
    overview,
    providerOptions,
    languageOptions,
    filters.provider,
    filters.language,
    setProvider,
    setLanguage,
  ]);

  if (store.loading) return <PageLoading />;

  const filter = { language: filters.language, provider: filters.provider, search: props.hubSearchText ?? "" };
  const active = filterActive(filter);
  const passing = store.models.filter((model) => passesFilter(model, filter, overview));
  const providerRank = (model: ModelInfo) =>
    providerOptions.findIndex((option) => option.value === overviewModel(overview, model.id)?.provider_id);
  const accessors = {
    label: (m: ModelInfo) => m.name,
    active: (m: ModelInfo) => m.id === store.currentModel,
    installed: (m: ModelInfo) => m.is_downloaded || m.is_custom,
    runnable: (m: ModelInfo) => m.is_downloaded || m.is_custom,
    inProgress: (m: ModelInfo) => store.downloading.has(m.id) || store.extracting.has(m.id),
    recommended: (m: ModelInfo) => m.is_recommended,
    rank: (m: ModelInfo) => findRecognitionBenchmark(m.id)?.rank,
    latencyMs: (m: ModelInfo) => findRecognitionBenchmark(m.id)?.latencyP50Ms,
    sizeMb: (m: ModelInfo) => Number(m.size_mb),
    providerRank,
  };
  const sorted = (models: ModelInfo[], mode: string) =>
    runnableFirst(sortModelList(models, mode, filters.sort, accessors), overview);
  const downloaded = sorted(
    passing.filter((m) => onDevice(m, store)),
    "downloaded",
  );
  const available = sorted(
    passing.filter((m) => !onDevice(m, store)),
    "available",
  );

  const select = async (id: string) => {
    setSwitching(id);
    await store.store.selectModel(id);
    setSwitching(null);
  };
  const download = async (id: string) => {
    if (await store.store.downloadModel(id)) return;
    // The command's own sentence stays on the card; a toast would end before it is read.
    if (store.store.getSnapshot().downloadErrors[id] !== undefined) return;
    toast.error(
      t("onboarding.downloadFailed", { defaultValue: "The download failed. Check your connection and try again." }),
    );
  };
  const card = (model: ModelInfo) => {
    const provider = providerLabel(model, overview);
    const extra = overviewModel(overview, model.id);
    return (
      <ModelCard
        key={model.id}
        model={model}
        status={cardStatus(model, store, switching)}
        downloadProgress={store.downloadProgress[model.id]?.percentage ?? null}
        downloadSpeed={store.downloadStats[model.id]?.speed ?? null}
        providerId={provider.id}
        providerLabel={provider.label}
        runtimeLabel={extra?.runtime?.label}
        licenseLabel={extra?.license_label}
        sourceLabel={extra?.source_label}
        sourceUrl={extra?.source_url}
        showRecommended={false}
        unavailableReason={unavailableReason(overview, model.id)}
        downloadError={store.downloadErrors[model.id]}
        onSelect={(id) => void select(id)}
        onDownload={(id) => void download(id)}
        onDelete={(id) =>
          void store.store.deleteModel(id).catch((error) => console.error("Failed to delete model:", id, error))
        }
        onCancel={(id) =>
          void store.store.cancelDownload(id).catch((error) => console.error("Failed to cancel model download:", error))
        }
      />
    );
  };

  const label = (options: { value: string; label: string }[], value: string) =>
    options.find((o) => o.value === value)?.label ?? options[0].label;
  const control = (
    value: string,
    options: { value: string; label: string }[],
    onChange: (v: string) => void,
    show = true,
  ): FilterControl => ({
    value,
    options,
    onChange,
    label: label(options, value),
    show,
  });
  const toolbar = (
    <ModelListToolbar
      provider={control(filters.provider, providerOptions, filters.setProvider, providerOptions.length > 2)}
      language={control(filters.language, languageOptions, filters.setLanguage)}
      sort={control(filters.sort, sortOptions(t, true), filters.setSort)}
    />
  );
  const target = props.toolbarTargetId ? document.getElementById(props.toolbarTargetId) : null;
  const current = store.models.find((model) => model.id === store.currentModel);
  const text = (key: string, fallback: string) => t(`modelHub.speech.${key}`, { defaultValue: fallback });

  const lists = (
    <div className="speech-models">
      {props.showActiveModelBanner !== false && current && (
        <section className="speech-models__banner" aria-label={text("activeModel", "Active Speech Model")}>
          <p>{text("activeModel", "Active Speech Model")}</p>
          <ProviderIcon providerId={providerLabel(current, overview).id} />
          <strong>{current.name}</strong>
          <span className="speech-models__badge">{providerLabel(current, overview).label}</span>
          {active && <span className="speech-models__badge">{label(languageOptions, filters.language)}</span>}
          {filters.provider !== "all" && (
            <span className="speech-models__badge">{label(providerOptions, filters.provider)}</span>
          )}
          <p>{current.description}</p>
          {overviewModel(overview, current.id)?.runtime?.label && (
            <p>{overviewModel(overview, current.id)?.runtime?.label}</p>
          )}
        </section>
      )}
      {passing.length === 0 ? (
        <EmptyState
          title={text("noMatch", "No models match this filter.")}
          description={text("noMatchHint", "Clear the language filter to browse the full model list again.")}
        />
      ) : (
        <>
          {target ? createPortal(toolbar, target) : toolbar}
          <ModelList
            testId="downloaded-models"
            models={downloaded}
            card={card}
            empty={active ? ["noDownloadedMatch", "noDownloadedMatchHint"] : ["noDownloaded", "noDownloadedHint"]}
          />
          <h3>
            {text("availableHeading", "Available to Download")}{" "}
            <span className="speech-models__badge">{available.length}</span>
          </h3>
          <ModelList
            testId="available-models"
            models={available}
            card={card}
            empty={active ? ["noAvailableMatch", "noAvailableMatchHint"] : ["allDownloaded", "allDownloadedHint"]}
          />
        </>
      )}
    </div>
  );
  if (!props.showEvaluationPanel) return lists;
  return (
    <div className="speech-models-layout">
      {lists}
      <EvaluationPanel models={store.models} currentModel={store.currentModel} />
    </div>
  );
}
