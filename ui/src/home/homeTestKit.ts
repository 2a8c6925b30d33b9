// History entries and a fake core that answers Home's own loads, for the Home page tests.
import { vi } from "vitest";
import type { HistoryEntry } from "../bindings/types";
import { FakeCore, installWebkitBridge, type Answer, type AnswerTable } from "../testing/fakeBridge";

export const ok = (data: unknown = null): Answer => ({ status: "ok", data });
export const refused = (error: string): Answer => ({ status: "error", error });
export const at = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h).getTime() / 1000;
export const historyPage = (entries: HistoryEntry[], has_more = false) =>
  ok({ entries, has_more, total: entries.length });

let nextId = 1;
export function historyEntry(fields: Partial<HistoryEntry> = {}): HistoryEntry {
  const id = fields.id ?? nextId++;
  return {
    id,
    file_name: `wim-dax-${id}.wav`,
    timestamp: at(2026, 3, 10),
    saved: false,
    title: "",
    display_title: "",
    transcription_text: "",
    post_processed_text: null,
    pasted_text: null,
    dictionary_hits: [],
    field_snapshot_text: null,
    field_snapshot_status: "not_requested",
    duration_ms: 3_000,
    summary: null,
    speaker_status: "not_analyzed",
    speaker_count: null,
    speaker_error: null,
    speaker_model_id: null,
    speaker_segments_json: null,
    speaker_display_names_json: null,
    speaker_transcript_text: null,
    speaker_labels_visible: true,
    markdown_export_status: null,
    markdown_export_error: null,
    screen_context_metadata: null,
    ...fields,
  } as HistoryEntry;
}

/** A core behind the bridge that answers Home's loads with an empty history, plus `extra`. */
export function homeCore(extra: AnswerTable = {}): FakeCore {
  const core = new FakeCore({
    get_history_entries_page: historyPage([]),
    get_history_entries: ok([]),
    get_latest_history_entry: ok(null),
    get_dictation_stats: ok({
      total_words: 0,
      today_words: 0,
      streak_days: 0,
      unique_app_count: 0,
      total_sessions: 0,
      top_app_name: null,
      top_app_bundle_id: null,
    }),
    ...extra,
  });
  installWebkitBridge(core);
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  return core;
}
