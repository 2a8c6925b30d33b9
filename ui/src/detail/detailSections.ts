// The sections the detail page can show, with their titles and toolbar slots.
export interface DetailSection {
  titleKey?: string;
  title?: string;
  actionSlot?: string;
}

export const MODEL_HUB = "model-hub";

export const DETAIL_SECTIONS: Record<string, DetailSection> = {
  history: { titleKey: "appSections.nav.dictate.history", title: "Home" },
  "phrase-keys": { titleKey: "appSections.nav.refine.phraseKeys", title: "Phrase Keys" },
  "write-profiles": { titleKey: "appSections.nav.refine.writeProfiles", title: "Dictation Modes" },
  "stt-models": {
    titleKey: "appSections.nav.settings.aiSetup",
    title: "Models & AI",
    actionSlot: "stt-models-section-actions",
  },
  "llm-models": { titleKey: "appSections.nav.settings.aiSetup", title: "Models & AI" },
  corrections: {
    titleKey: "appSections.nav.dictate.corrections",
    title: "Dictionary",
    actionSlot: "corrections-section-actions",
  },
  "learned-corrections": {
    titleKey: "appSections.nav.dictate.corrections",
    title: "Dictionary",
    actionSlot: "learned-corrections-section-actions",
  },
  "file-transcription": { titleKey: "appSections.nav.dictate.fileTranscription", title: "File Transcription" },
  [MODEL_HUB]: {},
};

/** The header element a section renders its toolbar into. */
export const actionSlotOf = (section: string) => DETAIL_SECTIONS[section]?.actionSlot ?? `${section}-section-actions`;

export const isDetailSection = (name: unknown): name is string =>
  typeof name === "string" && Object.hasOwn(DETAIL_SECTIONS, name);

/** The section the page starts on: the query, else the fragment, else Home. */
export function initialSection(location: Pick<Location, "search" | "hash">): string {
  const query = new URLSearchParams(location.search).get("section");
  if (query) return query;
  const fragment = location.hash.replace(/^#/, "").trim();
  return fragment || "history";
}
