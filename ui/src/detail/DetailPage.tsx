// The page of the detail view and the model hub: one section at a time, chosen by name.
import { lazy, Suspense, useEffect, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { Toaster } from "sonner";
import { commands } from "../bindings/commands";
import { SectionLoading } from "../components/SmallParts";
import { useShellEvent } from "../lib/useShellEvent";
import { settingsStore } from "../stores/useSettings";
import { DETAIL_SECTIONS, MODEL_HUB, actionSlotOf, initialSection, isDetailSection } from "./detailSections";
import { HUB_ACTION_SLOT, HUB_SEARCH_SLOT } from "./ModelHub";
import "./detail.css";

const pick = <M,>(load: () => Promise<M>, name: keyof M) =>
  lazy(async () => ({ default: (await load())[name] as ComponentType }));

const CONTENT: Record<string, ComponentType> = {
  history: pick(() => import("../home/DictateHistorySection"), "DictateHistorySection"),
  "phrase-keys": pick(() => import("../refine/PhraseKeysSection"), "RefinePhraseKeysSection"),
  "write-profiles": pick(() => import("../refine/DictationModesSection"), "RefineProfilesSection"),
  "stt-models": lazy(async () => {
    const { DictateModelsSection } = await import("../speechModels/DictateModelsSection");
    return { default: () => <DictateModelsSection toolbarTargetId={actionSlotOf("stt-models")} /> };
  }),
  "llm-models": lazy(async () => {
    const { RefineModelsSection } = await import("../refineModels/RefineModelsSection");
    return { default: () => <RefineModelsSection titleActionTargetId={actionSlotOf("llm-models")} /> };
  }),
  corrections: pick(() => import("../dictionary/DictionarySection"), "DictionarySection"),
  "learned-corrections": pick(() => import("../dictionary/DictionarySection"), "DictionarySection"),
  "file-transcription": pick(() => import("../fileTranscription/FileTranscriptionSection"), "FileTranscriptionSection"),
  [MODEL_HUB]: pick(() => import("./ModelHub"), "ModelHub"),
};

export function DetailPage() {
  const { t } = useTranslation();
  const [section, setSection] = useState(() => initialSection(window.location));

  useEffect(() => {
    let current = true;
    void commands.getDetailTargetSection().then(
      (result) => current && result.status === "ok" && isDetailSection(result.data) && setSection(result.data),
      () => undefined,
    );
    const refresh = () => void settingsStore().refreshSettings();
    window.addEventListener("focus", refresh);
    return () => {
      current = false;
      window.removeEventListener("focus", refresh);
    };
  }, []);
  useShellEvent<string>("detail-navigate", ({ payload }) => isDetailSection(payload) && setSection(payload));
  useEffect(() => {
    window.history.replaceState(window.history.state, "", `?section=${encodeURIComponent(section)}`);
  }, [section]);

  const entry = DETAIL_SECTIONS[section];
  if (!entry) {
    return (
      <main className="detail-page detail-page--unknown">
        <p>{t("detail.unknownSection", { defaultValue: "Unknown section: {{section}}", section })}</p>
      </main>
    );
  }
  const hub = section === MODEL_HUB;
  const Content = CONTENT[section];
  const title = entry.titleKey ? t(entry.titleKey, { defaultValue: entry.title }) : null;
  return (
    <main className="detail-page" data-section={section}>
      <header
        className={hub ? "detail-page__header detail-page__header--hub" : "detail-page__header"}
        data-window-drag-region="true"
      >
        {hub ? (
          <>
            <div id={HUB_SEARCH_SLOT} className="detail-page__search-slot" />
            <div id={HUB_ACTION_SLOT} className="detail-page__actions" />
          </>
        ) : (
          <>
            {title && <h1 className="detail-page__title">{title}</h1>}
            <div id={actionSlotOf(section)} className="detail-page__actions" />
          </>
        )}
      </header>
      <div className="detail-page__content">
        {Content && (
          <Suspense fallback={<SectionLoading />}>
            <Content key={section} />
          </Suspense>
        )}
      </div>
      <Toaster position="top-center" />
    </main>
  );
}
