// The model hub: one tab per kind of model, a shared search and per-tab filters.
import { lazy, Suspense, useEffect, useState, type ComponentType } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { Search } from "lucide-react";
import { MotionConfig, motion } from "motion/react";
import { layoutSpring, pressSpring } from "../lib/motion";
import { SectionLoading } from "../components/SmallParts";
import { useElementById } from "../components/elementById";
import { handleTabListKeys } from "../utils/tabListKeys";
import { MODEL_HUB_SCOPE_KEY, MODEL_HUB_TAB_KEY, MODEL_HUB_TABS, type ModelHubTab } from "../utils/modelHub";
import { asScope, isHubTab, storedScope, storedTab, type HubScope } from "./hubState";
import { HUB_ANALYSIS_TITLE_SLOT, type HubTabProps, type TabFilters } from "./hubTabProps";

export const HUB_SEARCH_SLOT = "model-hub-search-slot";
export const HUB_ACTION_SLOT = "model-hub-section-actions";
// The tab's filters as the model hub keeps them, for a list that takes its filters from outside.
const hubFilters = (p: HubTabProps) => ({
  language: p.filters.languageFilter,
  provider: p.filters.providerFilter,
  sort: p.sortMode,
  setLanguage: p.setLanguageFilter,
  setProvider: p.setProviderFilter,
  setSort: p.setSortMode,
});

const tab = <P,>(load: () => Promise<ComponentType<P>>) => lazy(async () => ({ default: await load() }));

// The tabs' contents, each loaded the first time it is shown.
const CONTENT: Partial<Record<ModelHubTab, ComponentType<HubTabProps>>> = {
  stt: tab(async () => {
    const { DictateModelsSection } = await import("../speechModels/DictateModelsSection");
    return (p: HubTabProps) => (
      <DictateModelsSection
        showActiveModelBanner={false}
        hubFilterLabels
        hubSearchText={p.searchQuery}
        toolbarTargetId={p.actionSlotId}
        externalFilters={hubFilters(p)}
      />
    );
  }),
  llm: tab(async () => {
    const { RefineModelsSection } = await import("../refineModels/RefineModelsSection");
    return (p: HubTabProps) => (
      <RefineModelsSection
        showEvaluationPanel={false}
        hubFilterLabels
        hubSearchQuery={p.searchQuery}
        onHubSearchQueryChange={p.setSearchQuery}
        titleActionTargetId={p.actionSlotId}
        modelHubControls={{
          providerFilter: p.filters.providerFilter,
          sortMode: p.sortMode,
          setProviderFilter: p.setProviderFilter,
          setSortMode: p.setSortMode,
        }}
      />
    );
  }),
  ocr: tab(async () => (await import("./HubOcrTab")).HubOcrTab),
  analysis: tab(async () => (await import("./HubAnalysisTab")).HubAnalysisTab),
  tts: tab(async () => {
    const { EngineLibrary } = await import("../listen/engines/EngineLibrary");
    return (p: HubTabProps) => (
      <EngineLibrary
        showActiveModelBanner={false}
        shortFilterLabels
        searchQuery={p.searchQuery}
        toolbarTargetId={p.actionSlotId}
        externalFilters={hubFilters(p)}
      />
    );
  }),
  creative_audio: tab(async () => (await import("./HubCreativeAudioTab")).HubCreativeAudioTab),
  audio_cleanup: tab(async () => (await import("./HubAudioCleanupTab")).HubAudioCleanupTab),
};

const NO_FILTERS: TabFilters = { providerFilter: "all", languageFilter: "all" };

export function ModelHub() {
  const { t } = useTranslation();
  const [scope, setScope] = useState<HubScope>(storedScope);
  const [chosen, setChosen] = useState<ModelHubTab>(storedTab);
  const [search, setSearch] = useState("");
  const [sortMode, setSortMode] = useState("best_match");
  const [filters, setFilters] = useState<Partial<Record<ModelHubTab, TabFilters>>>({});
  const [analysisTitle, setAnalysisTitle] = useState<string | null>(null);
  const shown: ModelHubTab = scope === "all" ? chosen : scope;
  const [mounted, setMounted] = useState<Set<ModelHubTab>>(() => new Set([shown]));
  const searchSlot = useElementById(HUB_SEARCH_SLOT);

  useEffect(() => {
    setMounted((m) => (m.has(shown) ? m : new Set([...m, shown])));
    if (shown !== "analysis") setAnalysisTitle(null);
  }, [shown]);

  // The main window writes the keys while this page is open.
  useEffect(() => {
    const follow = (event: StorageEvent) => {
      if (event.key === MODEL_HUB_SCOPE_KEY) setScope(asScope(event.newValue));
      else if (event.key === MODEL_HUB_TAB_KEY && event.newValue && isHubTab(event.newValue)) setChosen(event.newValue);
    };
    window.addEventListener("storage", follow);
    return () => window.removeEventListener("storage", follow);
  }, []);

  const offered = scope === "all" ? MODEL_HUB_TABS : MODEL_HUB_TABS.filter((entry) => entry.id === scope);
  const showBar = scope === "all" || scope === "analysis";
  const setFilter = (id: ModelHubTab, change: Partial<TabFilters>) =>
    setFilters((f) => ({ ...f, [id]: { ...NO_FILTERS, ...f[id], ...change } }));
  const label = (entry: (typeof MODEL_HUB_TABS)[number]) => t(entry.key, { defaultValue: entry.label });

  const searchField = (
    <label className="model-hub__search">
      <Search size={14} aria-hidden="true" />
      <input
        type="search"
        aria-label={t("modelHub.search.ariaLabel", { defaultValue: "Search models" })}
        placeholder={t("modelHub.search.globalPlaceholder", {
          defaultValue: "Search models by name, language, or provider...",
        })}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
    </label>
  );

  return (
    <div className="model-hub" data-testid="model-hub">
      {searchSlot ? createPortal(searchField, searchSlot) : searchField}
      {showBar && (
        <div className="model-hub__bar" data-model-hub-sticky-header="true">
          {scope === "analysis" ? (
            <div
              aria-label={t("modelHub.tabs.analysis", { defaultValue: "Speech Analysis" })}
              id={HUB_ANALYSIS_TITLE_SLOT}
            />
          ) : (
            // A system asking for less motion gets the choice without the slide.
            <MotionConfig reducedMotion="user">
              <div
                role="tablist"
                aria-label={t("modelHub.tabs.ariaLabel", { defaultValue: "Model categories" })}
                className="model-hub__tabs"
                onKeyDown={(e) => handleTabListKeys(e, true, document.dir === "rtl" ? "rtl" : "ltr")}
              >
                {offered.map((entry) => (
                  <motion.button
                    key={entry.id}
                    type="button"
                    role="tab"
                    id={`model-hub-tab-${entry.id}`}
                    aria-selected={entry.id === shown}
                    aria-controls={`model-hub-panel-${entry.id}`}
                    tabIndex={entry.id === shown ? 0 : -1}
                    className={entry.id === shown ? "model-hub__pill model-hub__pill--selected" : "model-hub__pill"}
                    whileTap={{ scale: 0.97 }}
                    transition={pressSpring}
                    onClick={() => setChosen(entry.id)}
                  >
                    {entry.id === shown && (
                      <motion.span
                        layoutId="model-hub-tab-indicator"
                        className="model-hub__indicator"
                        data-hub-tab-indicator=""
                        transition={layoutSpring}
                        aria-hidden="true"
                      />
                    )}
                    <span className="model-hub__pill-label">
                      {entry.id === "analysis" && entry.id === shown && analysisTitle ? analysisTitle : label(entry)}
                    </span>
                  </motion.button>
                ))}
              </div>
            </MotionConfig>
          )}
        </div>
      )}
      {offered.map((entry) => {
        const Content = CONTENT[entry.id];
        const own = filters[entry.id] ?? NO_FILTERS;
        return (
          <div
            key={entry.id}
            id={`model-hub-panel-${entry.id}`}
            role="tabpanel"
            aria-labelledby={showBar && scope === "all" ? `model-hub-tab-${entry.id}` : undefined}
            aria-label={showBar && scope === "all" ? undefined : label(entry)}
            hidden={entry.id !== shown}
            className="model-hub__panel"
          >
            {mounted.has(entry.id) && Content && (
              <Suspense fallback={<SectionLoading />}>
                <Content
                  searchQuery={search}
                  setSearchQuery={setSearch}
                  filters={own}
                  setProviderFilter={(value) => setFilter(entry.id, { providerFilter: value })}
                  setLanguageFilter={(value) => setFilter(entry.id, { languageFilter: value })}
                  sortMode={sortMode}
                  setSortMode={setSortMode}
                  actionSlotId={entry.id === shown ? HUB_ACTION_SLOT : `model-hub-hidden-actions-${entry.id}`}
                  hubFilterLabels
                  onAnalysisTitle={setAnalysisTitle}
                />
              </Suspense>
            )}
          </div>
        );
      })}
    </div>
  );
}
