// What the model hub hands each of its tabs; the tabs load lazily, so this stays out of the hub.
export const HUB_ANALYSIS_TITLE_SLOT = "model-hub-analysis-title-slot";

export interface TabFilters {
  providerFilter: string;
  languageFilter: string;
}

export interface HubTabProps {
  searchQuery: string;
  setSearchQuery: (query: string) => void;
  filters: TabFilters;
  setProviderFilter: (value: string) => void;
  setLanguageFilter: (value: string) => void;
  sortMode: string;
  setSortMode: (value: string) => void;
  actionSlotId: string;
  hubFilterLabels: true;
  onAnalysisTitle: (title: string | null) => void;
}
