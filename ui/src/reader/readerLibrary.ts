// The Reader's local memory: the library of opened documents and each document's reading state,
// with the rules for reading them back.
import type { ReaderDocument, ReaderStoredDocument } from "../bindings/types";

export const LIBRARY_KEY = "wimdax:reader-document-library:v2";
export const STATE_KEY = "wimdax:reader-document-state:v1";
const LIBRARY_LENGTH = 48;
const STATES_KEPT = 96;
const KINDS = ["pdf", "docx", "epub", "markdown", "text"] as const;
export const PLAYBACK_RATES = [0.75, 1, 1.25, 1.5, 1.75, 2];

export interface DocumentSummary {
  id: string;
  path: string;
  name: string;
  kind: (typeof KINDS)[number];
  sizeBytes: number;
  sourceModifiedMs: number | null;
  wordCount: number;
  pageCount: number;
  sectionCount: number;
  extractionEngine: string;
  thumbnailDataUrl?: string | null;
  openedAt: number;
}

export interface DocumentState {
  progress?: { sectionIndex?: number; unitIndex?: number; positionMs?: number; updatedAt?: number };
  sectionVoices?: Record<string, string | null>;
  sectionDisabled?: Record<string, boolean>;
  selectedPresetId?: string | null;
  playbackRate?: number;
  language?: string;
  updatedAt?: number;
}

const KIND_LABELS: Record<string, string> = { pdf: "PDF", docx: "DOCX", epub: "EPUB", markdown: "MD", text: "TXT" };
export const kindLabel = (kind: string) => KIND_LABELS[kind] ?? kind.toUpperCase();

function stored<T>(key: string, fallback: T): T {
  try {
    const value = JSON.parse(localStorage.getItem(key) ?? "null");
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

function valid(row: unknown): row is DocumentSummary {
  const item = row as Partial<DocumentSummary> | null;
  return (
    !!item &&
    KINDS.includes(item.kind as DocumentSummary["kind"]) &&
    typeof item.path === "string" &&
    typeof item.name === "string" &&
    typeof item.sizeBytes === "number" &&
    typeof item.wordCount === "number" &&
    typeof item.openedAt === "number"
  );
}

export function readLibrary(): DocumentSummary[] {
  const rows = stored<unknown[]>(LIBRARY_KEY, []);
  if (!Array.isArray(rows)) return [];
  return rows.filter(valid).map((row) => ({
    ...row,
    id: row.id || row.path,
    pageCount: row.pageCount ?? 1,
    sectionCount: row.sectionCount ?? 1,
    extractionEngine: row.extractionEngine ?? "unknown",
    sourceModifiedMs: row.sourceModifiedMs ?? null,
  }));
}

export function writeLibrary(library: DocumentSummary[]): void {
  try {
    localStorage.setItem(
      LIBRARY_KEY,
      JSON.stringify(library.slice(0, LIBRARY_LENGTH).map(({ thumbnailDataUrl: _picture, ...row }) => row)),
    );
  } catch (error) {
    console.error("Failed to cache Reader document library metadata:", error);
  }
}

/** The library with `summary` first, without older entries of the same id or path. */
export function withOpened(library: DocumentSummary[], summary: DocumentSummary): DocumentSummary[] {
  return [summary, ...library.filter((row) => row.id !== summary.id && row.path !== summary.path)].slice(
    0,
    LIBRARY_LENGTH,
  );
}

type SharedFields = Pick<
  ReaderStoredDocument,
  | "id"
  | "path"
  | "name"
  | "kind"
  | "size_bytes"
  | "source_modified_ms"
  | "word_count"
  | "page_count"
  | "extraction_engine"
  | "thumbnail_data_url"
>;

function summaryOf(item: SharedFields, sectionCount: number, openedAt: number): DocumentSummary {
  return {
    id: item.id || item.path,
    path: item.path,
    name: item.name,
    kind: item.kind as DocumentSummary["kind"],
    sizeBytes: item.size_bytes,
    sourceModifiedMs: item.source_modified_ms,
    wordCount: item.word_count,
    pageCount: item.page_count || 1,
    sectionCount: sectionCount || 1,
    extractionEngine: item.extraction_engine || "unknown",
    thumbnailDataUrl: item.thumbnail_data_url,
    openedAt,
  };
}

export const fromStored = (item: ReaderStoredDocument) => summaryOf(item, item.section_count, item.updated_at_ms);
export const fromOpened = (document: ReaderDocument, now = Date.now()) =>
  summaryOf(document, document.sections.length, now);

export type LibrarySort = "recent" | "oldest" | "name_asc" | "name_desc" | "largest" | "smallest";

export function shownLibrary(library: DocumentSummary[], search: string, sort: LibrarySort): DocumentSummary[] {
  const wanted = search.trim().toLowerCase();
  const matching = library.filter(
    (row) => !wanted || `${row.name} ${kindLabel(row.kind)} ${row.path}`.toLowerCase().includes(wanted),
  );
  const orders: Record<string, (a: DocumentSummary, b: DocumentSummary) => number> = {
    name_asc: (a, b) => a.name.localeCompare(b.name),
    name_desc: (a, b) => b.name.localeCompare(a.name),
    oldest: (a, b) => a.openedAt - b.openedAt,
    largest: (a, b) => b.sizeBytes - a.sizeBytes,
    smallest: (a, b) => a.sizeBytes - b.sizeBytes,
  };
  return [...matching].sort(orders[sort] ?? ((a, b) => b.openedAt - a.openedAt));
}

export function readDocumentState(id: string): DocumentState {
  const states = stored<Record<string, DocumentState>>(STATE_KEY, {});
  const state = typeof states === "object" && !Array.isArray(states) ? states[id] : undefined;
  return state && typeof state === "object" ? state : {};
}

export function writeDocumentState(id: string, change: Partial<DocumentState>, now = Date.now()): void {
  try {
    const states = stored<Record<string, DocumentState>>(STATE_KEY, {});
    const all = typeof states === "object" && !Array.isArray(states) ? states : {};
    all[id] = { ...all[id], ...change, updatedAt: now };
    const kept = Object.entries(all)
      .sort(([, a], [, b]) => (b?.updatedAt ?? 0) - (a?.updatedAt ?? 0))
      .slice(0, STATES_KEPT);
    localStorage.setItem(STATE_KEY, JSON.stringify(Object.fromEntries(kept)));
  } catch {
    // The state is a convenience; the document still opens at its start next time.
  }
}

export interface OpeningPlace {
  sectionIndex: number;
  unitIndex: number;
  positionMs: number;
  playbackRate: number;
  language: string;
}

const whole = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? Math.trunc(value) : NaN);

/** Where a document opens from its stored state, every value brought within its range. */
export function openingPlace(state: DocumentState, sectionCount: number): OpeningPlace {
  const section = whole(state.progress?.sectionIndex);
  const unit = whole(state.progress?.unitIndex);
  const position = whole(state.progress?.positionMs);
  const last = Math.max(0, sectionCount - 1);
  return {
    sectionIndex: Number.isNaN(section) ? 0 : Math.min(Math.max(section, 0), last),
    unitIndex: Number.isNaN(unit) ? 0 : Math.max(0, unit),
    positionMs: Number.isNaN(position) ? 0 : Math.max(0, position),
    playbackRate: PLAYBACK_RATES.includes(state.playbackRate as number) ? (state.playbackRate as number) : 1,
    language: typeof state.language === "string" && state.language.trim() ? state.language : "auto",
  };
}
