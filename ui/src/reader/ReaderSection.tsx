// The Reader: a local library of imported documents and a viewer that shows a document's text by
// sections, as cleaned for reading aloud, or a PDF's pages, with the passage being read marked;
// its dialogs choose the sections and their voices and run AI transforms of the text.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle, X } from "lucide-react";
import type { ReaderDocument } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { Dropdown } from "../components/Dropdown";
import { openFileDialog } from "../components/nativeDialogs";
import { SegmentedControl } from "../components/SegmentedControl";
import { SearchToggle } from "../components/SearchToggle";
import { DOCUMENT_EXTENSIONS, fileSizeText, isDocument } from "../fileTranscription/fileText";
import { useWindowFileDrop } from "../lib/windowFileDrop";
import {
  fromOpened,
  fromStored,
  kindLabel,
  openingPlace,
  readDocumentState,
  readLibrary,
  shownLibrary,
  withOpened,
  writeDocumentState,
  writeLibrary,
  type DocumentSummary,
  type LibrarySort,
  type OpeningPlace,
} from "./readerLibrary";
import { SectionsDialog, TransformDialog } from "./ReaderDialogs";
import { ReaderPageView, useRenderedPages } from "./ReaderPageView";
import { ReaderPlayerBar, useReaderPlayback } from "./ReaderPlayerBar";
import { useAutoFollow } from "./readerFollow";
import { useReaderAudio } from "./readerAudio";
import { readLastVoice, resolvePreset, useReaderVoices, writeLastVoice } from "./readerVoices";
import { useSetting } from "../stores/useSettings";
import { cleanSectionText, sectionTitle, sectionUnits, type ReaderUnit } from "./readerText";
import "./reader.css";

type T = ReturnType<typeof useTranslation>["t"];

export const READER_DOCUMENT_DROP = "reader-document-drop";
export const READER_OPEN_DOCUMENT_PICKER = "reader-open-document-picker";

const SORTS: [LibrarySort, string][] = [
  ["recent", "Recently added"],
  ["oldest", "Oldest added"],
  ["name_asc", "Name (A-Z)"],
  ["name_desc", "Name (Z-A)"],
  ["largest", "Largest"],
  ["smallest", "Smallest"],
];

const message = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

function useLibrary() {
  const [library, setLibrary] = useState<DocumentSummary[]>(readLibrary);
  useEffect(() => {
    const load = async () => {
      try {
        const result = await commands.listReaderDocuments();
        if (result.status === "error") throw new Error(String(result.error));
        // An empty answer keeps what this page remembers.
        if (result.data.length === 0) return;
        const listed = result.data.map(fromStored);
        setLibrary(listed);
        writeLibrary(listed);
      } catch (error) {
        console.error("Failed to load Reader document library:", error);
      }
    };
    void load();
  }, []);
  const change = useCallback((next: (library: DocumentSummary[]) => DocumentSummary[]) => {
    setLibrary((current) => {
      const changed = next(current);
      writeLibrary(changed);
      return changed;
    });
  }, []);
  return [library, change] as const;
}

function LibraryCard({
  row,
  open,
  onOpen,
  onRemove,
  t,
}: {
  row: DocumentSummary;
  open: boolean;
  onOpen: () => void;
  onRemove: () => void;
  t: T;
}) {
  const [confirming, setConfirming] = useState(false);
  return (
    <li className={`reader-card${open ? " reader-card--open" : ""}${confirming ? " reader-card--pinned" : ""}`}>
      <button type="button" className="reader-card__cover" onClick={onOpen}>
        {row.thumbnailDataUrl ? (
          <img src={row.thumbnailDataUrl} alt="" />
        ) : (
          <span className="reader-card__kind">{kindLabel(row.kind)}</span>
        )}
        <span className="reader-card__badge">{`${kindLabel(row.kind)} · ${fileSizeText(row.sizeBytes)}`}</span>
      </button>
      <span className="reader-card__name">{row.name}</span>
      <span className="reader-card__actions">
        {confirming ? (
          <>
            <IconButton
              tone="danger"
              aria-label={t("dictate.reader.confirmRemove", { defaultValue: "Confirm remove document" })}
              onClick={onRemove}
            >
              <X size={14} aria-hidden="true" />
            </IconButton>
            <ActionButton
              variant="secondary"
              size="sm"
              aria-label={t("dictate.reader.cancelRemove", { defaultValue: "Cancel remove document" })}
              onClick={() => setConfirming(false)}
            >
              {t("common.cancel", { defaultValue: "Cancel" })}
            </ActionButton>
          </>
        ) : (
          <IconButton
            aria-label={t("dictate.reader.remove", { defaultValue: "Remove document" })}
            onClick={() => setConfirming(true)}
          >
            <X size={14} aria-hidden="true" />
          </IconButton>
        )}
      </span>
    </li>
  );
}

interface DisplaySection {
  index: number;
  title: string;
  text: string;
  paragraphs: ReaderUnit[][];
}

function displaySections(document: ReaderDocument): DisplaySection[] {
  return document.sections.map((section, index) => {
    const cleaned = cleanSectionText(section.text);
    const paragraphs = new Map<number, ReaderUnit[]>();
    for (const unit of sectionUnits(cleaned, index))
      paragraphs.set(unit.paragraphIndex, [...(paragraphs.get(unit.paragraphIndex) ?? []), unit]);
    return { index, title: sectionTitle(cleaned, index + 1), text: cleaned, paragraphs: [...paragraphs.values()] };
  });
}

interface TextProps {
  name: string;
  sections: DisplaySection[];
  skipped: Record<string, boolean>;
  playing: ReaderUnit | null;
  activeWord: number;
  onPlay: (unitId: string) => void;
  t: T;
}

// The chunk being read shows its current word; words are split at white space.
function Chunk({
  unit,
  playing,
  activeWord,
  onPlay,
}: {
  unit: ReaderUnit;
  playing: boolean;
  activeWord: number;
  onPlay: () => void;
}) {
  return (
    <span
      role="button"
      tabIndex={0}
      data-unit-id={unit.id}
      className={`reader-chunk${playing ? " reader-chunk--playing" : ""}`}
      onClick={onPlay}
      onKeyDown={(event) => (event.key === "Enter" || event.key === " ") && onPlay()}
    >
      {playing
        ? unit.text
            .split(" ")
            .map((word, index) => (
              <span key={index} className={index === activeWord ? "reader-word--active" : undefined}>{`${word} `}</span>
            ))
        : `${unit.text} `}
    </span>
  );
}

function DocumentText({ name, sections, skipped, playing, activeWord, onPlay, t }: TextProps) {
  return (
    <article className="reader-text" aria-label={name}>
      {sections.map((section) => (
        <section key={section.index} className="reader-section" data-section-index={section.index}>
          <p className="reader-section__count">
            {t("dictate.reader.sectionOf", {
              defaultValue: "Section {{current}} of {{total}}",
              current: section.index + 1,
              total: sections.length,
            })}
          </p>
          {skipped[section.index] ? (
            <h3 className="reader-section__title--skipped">
              <s>{section.title}</s>{" "}
              <span className="reader-section__mark">{t("dictate.reader.skipped", { defaultValue: "Skipped" })}</span>
            </h3>
          ) : (
            <h3>{section.title}</h3>
          )}
          {section.paragraphs.map((chunks, index) => (
            <p key={index}>
              {chunks.map((unit) =>
                skipped[section.index] ? (
                  <span key={unit.id}>{`${unit.text} `}</span>
                ) : (
                  <Chunk
                    key={unit.id}
                    unit={unit}
                    playing={playing?.id === unit.id}
                    activeWord={activeWord}
                    onPlay={() => onPlay(unit.id)}
                  />
                ),
              )}
            </p>
          ))}
        </section>
      ))}
    </article>
  );
}

export function ReaderSection() {
  const { t } = useTranslation();
  const [library, changeLibrary] = useLibrary();
  const [view, setView] = useState<"library" | "viewer">("library");
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<LibrarySort>("recent");
  const [document, setDocument] = useState<ReaderDocument | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [place, setPlace] = useState<OpeningPlace>({
    sectionIndex: 0,
    unitIndex: 0,
    positionMs: 0,
    playbackRate: 1,
    language: "auto",
  });
  const [rate, setRate] = useState(1);
  const [language, setLanguage] = useState("auto");
  const [selectedPreset, setSelectedPreset] = useState<string | null>(null);
  const [sectionVoices, setSectionVoices] = useState<Record<string, string | null>>({});
  const [skipped, setSkipped] = useState<Record<string, boolean>>({});
  // The stored voice of the document opened last, until the presets it names have loaded.
  const storedPreset = useRef<string | null | undefined>(undefined);
  const voices = useReaderVoices();
  const activePreset = useSetting("tts_active_preset_id");
  const [layout, setLayout] = useState<"text" | "page">("text");
  // Only one of the two dialogs is open at a time.
  const [dialog, setDialog] = useState<"sections" | "transform" | null>(null);
  const [currentSection, setCurrentSection] = useState(0);
  const viewer = useRef<HTMLDivElement>(null);
  const sections = useMemo(() => (document ? displaySections(document) : []), [document]);
  // Skipped sections are not read; a section's own voice wins over the document's.
  const units = useMemo(
    () =>
      sections
        .filter((section) => !skipped[section.index])
        .flatMap((section) =>
          section.paragraphs
            .flat()
            .map((unit) => ({ ...unit, presetId: sectionVoices[section.index] ?? selectedPreset })),
        ),
    [sections, skipped, sectionVoices, selectedPreset],
  );
  const documentId = document ? document.id || document.path : null;
  const audioDocument = useMemo(
    () =>
      document && documentId
        ? { id: documentId, name: document.name, title: document.title, thumbnail: document.thumbnail_data_url }
        : null,
    [document, documentId],
  );
  const titles = useMemo(() => sections.map((section) => section.title), [sections]);
  const audio = useReaderAudio(audioDocument, units, titles, rate, language, setError);
  const playback = useReaderPlayback(
    documentId,
    units,
    rate,
    language,
    { index: place.unitIndex, positionMs: place.positionMs },
    setError,
    () => void audio.refresh(),
  );

  // A changed preset list is resolved again, and section voices it no longer has are dropped.
  useEffect(() => {
    setSelectedPreset((current) =>
      resolvePreset(current ?? storedPreset.current, voices.presets, readLastVoice(), activePreset),
    );
    if (voices.presets.length === 0) return;
    setSectionVoices((current) => {
      const kept = Object.fromEntries(
        Object.entries(current).filter(([, id]) => !id || voices.presets.some((preset) => preset.id === id)),
      );
      return Object.keys(kept).length === Object.keys(current).length ? current : kept;
    });
  }, [voices.presets, activePreset]);

  // The open document remembers its voices, skipped sections, speed and language.
  useEffect(() => {
    if (!documentId) return;
    writeDocumentState(documentId, {
      sectionVoices,
      sectionDisabled: skipped,
      selectedPresetId: selectedPreset,
      playbackRate: rate,
      language,
    });
  }, [documentId, sectionVoices, skipped, selectedPreset, rate, language]);
  const rendered = useRenderedPages(documentId, setError);
  const pageView = document?.kind === "pdf" && document.page_count > 0;
  const shownLayout = pageView ? layout : "text";
  const reading = playback.state.status !== "idle";
  const playingUnit = reading ? (units[playback.state.index] ?? null) : null;
  const { follow, setFollow, scrollToCentre } = useAutoFollow(viewer, reading, `${documentId}:${shownLayout}`);

  // The section being read is the current one.
  useEffect(() => {
    if (playingUnit) setCurrentSection(playingUnit.sectionIndex);
  }, [playingUnit]);

  const scrollToPlaying = useCallback(() => {
    if (!playingUnit) return;
    const chunk = globalThis.document.querySelector(`[data-unit-id="${playingUnit.id}"]`);
    if (chunk) scrollToCentre(chunk);
  }, [playingUnit, scrollToCentre]);

  // In the text each new unit comes to the centre on the next frame.
  useEffect(() => {
    if (!follow || shownLayout !== "text" || !playingUnit) return;
    const frame = requestAnimationFrame(scrollToPlaying);
    return () => cancelAnimationFrame(frame);
  }, [follow, shownLayout, playingUnit, scrollToPlaying]);

  const open = useCallback(
    async (path: string) => {
      setView("viewer");
      setLoading(true);
      setError(null);
      try {
        const result = await commands.readReaderDocument(path);
        if (result.status === "error") throw new Error(String(result.error));
        const opened = result.data;
        const state = readDocumentState(opened.id || opened.path);
        const place = openingPlace(state, opened.sections.length);
        setPlace(place);
        setRate(place.playbackRate);
        setLanguage(place.language);
        setSectionVoices(state.sectionVoices && typeof state.sectionVoices === "object" ? state.sectionVoices : {});
        setSkipped(state.sectionDisabled && typeof state.sectionDisabled === "object" ? state.sectionDisabled : {});
        storedPreset.current = "selectedPresetId" in state ? state.selectedPresetId : undefined;
        setSelectedPreset(resolvePreset(storedPreset.current, voices.presets, readLastVoice(), activePreset));
        setLayout("text");
        setCurrentSection(place.sectionIndex);
        setDocument(opened);
        // The viewer opens where the reading stopped last time.
        requestAnimationFrame(() =>
          globalThis.document
            .querySelector(`[data-section-index="${place.sectionIndex}"]`)
            ?.scrollIntoView?.({ block: "start" }),
        );
        changeLibrary((current) => withOpened(current, fromOpened(opened)));
      } catch (failure) {
        setError(message(failure) || t("dictate.reader.openFailed", { defaultValue: "Failed to open document." }));
      }
      setLoading(false);
    },
    [changeLibrary, t, voices.presets, activePreset],
  );

  const pick = useCallback(async () => {
    try {
      const path = await openFileDialog<string | null>({
        multiple: false,
        filters: [
          { name: t("dictate.reader.documents", { defaultValue: "Documents" }), extensions: DOCUMENT_EXTENSIONS },
        ],
      });
      if (typeof path === "string") await open(path);
    } catch (failure) {
      console.error("Failed to pick a document:", failure);
    }
  }, [open, t]);

  useEffect(() => {
    const dropped = (event: Event) => {
      const path = (event as CustomEvent<string>).detail;
      if (typeof path === "string") void open(path);
    };
    const picker = () => void pick();
    window.addEventListener(READER_DOCUMENT_DROP, dropped);
    window.addEventListener(READER_OPEN_DOCUMENT_PICKER, picker);
    return () => {
      window.removeEventListener(READER_DOCUMENT_DROP, dropped);
      window.removeEventListener(READER_OPEN_DOCUMENT_PICKER, picker);
    };
  }, [open, pick]);

  // A document goes to the viewer on the next turn, as a drop from any view does.
  useWindowFileDrop({
    onDragChange: () => {},
    onDrop: (paths) => {
      if (paths.length === 0) return;
      if (!isDocument(paths[0])) {
        setError(
          t("dictate.reader.openFileTranscription", { defaultValue: "Open File Transcription for audio or video." }),
        );
        return;
      }
      setTimeout(() => window.dispatchEvent(new CustomEvent(READER_DOCUMENT_DROP, { detail: paths[0] })), 0);
    },
  });

  // Escape closes the sections dialog, else the transform dialog, else leaves the viewer; a
  // dialog's own Escape has been handled by then.
  useEffect(() => {
    if (view !== "viewer" || !document) {
      setDialog(null);
      return;
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (dialog) setDialog(null);
      else setView("library");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view, document, dialog]);

  const goToSection = (index: number) => {
    setCurrentSection(index);
    setDialog(null);
    requestAnimationFrame(() =>
      globalThis.document.querySelector(`[data-section-index="${index}"]`)?.scrollIntoView?.({ block: "start" }),
    );
  };

  const remove = async (row: DocumentSummary) => {
    try {
      const result = await commands.removeReaderDocument(row.id);
      if (result.status === "error") throw new Error(String(result.error));
    } catch (failure) {
      console.error("Failed to remove Reader document from app cache:", failure);
    }
    changeLibrary((current) => current.filter((item) => item.id !== row.id && item.path !== row.path));
    if (document && (document.id === row.id || document.path === row.path)) setDocument(null);
  };

  const rows = shownLibrary(library, search, sort);
  const isOpen = (row: DocumentSummary) => !!document && (document.id === row.id || document.path === row.path);

  return (
    <div className="reader">
      <p className="reader-note">
        {t("dictate.reader.description", {
          defaultValue: "Import documents, read them aloud, and keep a local reading library.",
        })}
      </p>
      <div className="reader-toolbar">
        <ActionButton variant="outline" size="sm" onClick={() => void pick()}>
          {`+ ${t("dictate.reader.addDocument", { defaultValue: "Add document" })}`}
        </ActionButton>
        <SegmentedControl
          ariaLabel={t("dictate.reader.viewControl", { defaultValue: "Reader view" })}
          value={view}
          onChange={(value) => setView(value === "viewer" ? "viewer" : "library")}
          items={[
            { value: "library", label: t("dictate.reader.document", { defaultValue: "Document" }) },
            { value: "viewer", label: t("dictate.reader.viewer", { defaultValue: "Viewer" }) },
          ]}
        />
        {view === "viewer" && document && (
          <>
            <button
              type="button"
              className="reader-toolbar__toggle"
              aria-pressed={dialog === "transform"}
              onClick={() => setDialog(dialog === "transform" ? null : "transform")}
            >
              {t("dictate.reader.transform.title", { defaultValue: "Transform" })}
            </button>
            <button
              type="button"
              className="reader-toolbar__toggle"
              aria-pressed={dialog === "sections"}
              onClick={() => setDialog(dialog === "sections" ? null : "sections")}
            >
              {t("dictate.reader.sections.title", { defaultValue: "Sections" })}
            </button>
          </>
        )}
        {view === "viewer" && pageView && (
          <SegmentedControl
            ariaLabel={t("dictate.reader.layout", { defaultValue: "Reader layout" })}
            value={shownLayout}
            onChange={(value) => setLayout(value === "page" ? "page" : "text")}
            items={[
              { value: "text", label: t("dictate.reader.layoutText", { defaultValue: "Text" }) },
              { value: "page", label: t("dictate.reader.layoutPage", { defaultValue: "Page" }) },
            ]}
          />
        )}
        {view === "library" && (
          <span className="reader-toolbar__end">
            <SearchToggle
              value={search}
              onChange={setSearch}
              label={t("dictate.reader.search", { defaultValue: "Search documents" })}
              placeholder={t("dictate.reader.search", { defaultValue: "Search documents" })}
            />
            <Dropdown
              ariaLabel={t("dictate.reader.filter", { defaultValue: "Filter documents" })}
              options={SORTS.map(([value, label]) => ({
                value,
                label: t(`dictate.reader.sort.${value}`, { defaultValue: label }),
              }))}
              selectedValue={sort}
              onSelect={(value) => setSort(value as LibrarySort)}
            />
          </span>
        )}
      </div>
      {error && (
        <p role="alert" className="reader-error">
          {error}
        </p>
      )}
      {view === "library" ? (
        rows.length === 0 ? (
          <p className="reader-note">
            {library.length === 0
              ? t("dictate.reader.empty", { defaultValue: "No documents yet." })
              : t("dictate.reader.noMatch", { defaultValue: "No matching documents." })}
          </p>
        ) : (
          <ul className="reader-library" aria-label={t("dictate.reader.library", { defaultValue: "Reader library" })}>
            {rows.map((row) => (
              <LibraryCard
                key={row.id}
                row={row}
                open={isOpen(row)}
                onOpen={() => void open(row.path)}
                onRemove={() => void remove(row)}
                t={t}
              />
            ))}
          </ul>
        )
      ) : loading ? (
        <p className="reader-note">
          <LoaderCircle size={16} className="history-spin" aria-hidden="true" />
          {t("dictate.reader.opening", { defaultValue: "Opening document" })}
        </p>
      ) : document ? (
        <div ref={viewer} className="reader-viewer">
          {shownLayout === "page" ? (
            <ReaderPageView
              pageCount={document.page_count}
              rendered={rendered}
              unitIndex={playback.state.index}
              unitCount={units.length}
              unitText={playingUnit?.text ?? null}
              activeWord={playback.state.activeWord}
              follow={follow}
              onFollowScroll={scrollToCentre}
            />
          ) : (
            <DocumentText
              name={document.name}
              sections={sections}
              skipped={skipped}
              playing={playingUnit}
              activeWord={playback.state.activeWord}
              onPlay={(id) => {
                setError(null);
                setFollow(true);
                void playback.player?.playUnit(
                  units.findIndex((unit) => unit.id === id),
                  0,
                );
              }}
              t={t}
            />
          )}
          {reading && !follow && (
            <button
              type="button"
              className="reader-jump-to-playing"
              onClick={() => {
                setFollow(true);
                if (shownLayout === "text") scrollToPlaying();
              }}
            >
              {t("dictate.reader.jumpToPlaying", { defaultValue: "Jump to playing" })}
            </button>
          )}
          <ReaderPlayerBar
            playback={playback}
            units={units}
            sectionCount={sections.length}
            copyText={sections[currentSection]?.text || document.text}
            rate={rate}
            onRate={setRate}
            language={language}
            onLanguage={setLanguage}
            voices={voices}
            presetId={selectedPreset}
            onPreset={(id) => {
              setSelectedPreset(id);
              writeLastVoice(id);
            }}
            audio={audio}
            onError={setError}
          />
          {dialog === "sections" && (
            <SectionsDialog
              sections={sections}
              skipped={skipped}
              onSkipped={setSkipped}
              sectionVoices={sectionVoices}
              onSectionVoices={setSectionVoices}
              voices={voices}
              documentPreset={selectedPreset}
              onGoTo={goToSection}
              onClose={() => setDialog(null)}
            />
          )}
          {dialog === "transform" && (
            <TransformDialog
              text={document.text}
              presetId={selectedPreset}
              rate={rate}
              onStopReading={() => playback.player?.stop()}
              onError={setError}
              onClose={() => setDialog(null)}
            />
          )}
        </div>
      ) : library.length === 0 ? (
        <button type="button" className="reader-start" onClick={() => void pick()}>
          <span>{t("dictate.reader.start", { defaultValue: "Add a document to start reading" })}</span>
          <span className="reader-note">
            {t("dictate.reader.kinds", { defaultValue: "PDF, DOCX, EPUB, TXT, or Markdown" })}
          </span>
        </button>
      ) : (
        <button type="button" className="reader-start" onClick={() => setView("library")}>
          <span>{t("dictate.reader.noDocument", { defaultValue: "No document open" })}</span>
          <span className="reader-note">
            {t("dictate.reader.choose", { defaultValue: "Choose a document from your library" })}
          </span>
        </button>
      )}
    </div>
  );
}
