import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { HistoryEntry } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { DictateHistorySection } from "./DictateHistorySection";
import { PAGE_SIZE } from "./historyList";

const ok = (data: unknown): Answer => ({ status: "ok", data });
const SENTENCES = [
  "Buy oat milk on the way home.",
  "The draft is ready for review.",
  "Call Sam about the rollout notes tomorrow morning.",
];

// A thousand entries over about forty days, as a long-time user has them.
const entries = Array.from({ length: 1000 }, (_, i) => ({
  id: 1000 - i,
  file_name: `wim-dax-${i}.wav`,
  timestamp: 1_767_000_000 - i * 3_500,
  saved: i % 7 === 0,
  title: "",
  display_title: "",
  transcription_text: `${SENTENCES[i % 3]} Entry ${i}.`,
  post_processed_text: i % 4 === 0 ? SENTENCES[(i + 1) % 3] : null,
  pasted_text: null,
  duration_ms: 2_000 + (i % 30) * 500,
  speaker_status: "not_analyzed",
  speaker_labels_visible: true,
})) as unknown as HistoryEntry[];

const rows = () => document.querySelectorAll("[data-testid=history-entries] .history-day__rows > *").length;

describe("DictationHome", () => {
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    installWebkitBridge(
      new FakeCore({
        get_history_entries_page: ({ offset, limit }) => {
          const from = Number(offset);
          return ok({
            entries: entries.slice(from, from + Number(limit)),
            has_more: from + Number(limit) < entries.length,
            total: entries.length,
          });
        },
        get_history_entries: ok(entries),
        get_latest_history_entry: ok(entries[0]),
        get_dictation_stats: ok({
          total_words: 9000,
          today_words: 0,
          streak_days: 3,
          unique_app_count: 4,
          total_sessions: 1000,
          top_app_name: null,
          top_app_bundle_id: null,
        }),
      }),
    );
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  // Home shows the first page of a thousand and reads all of them for its cards. jsdom styles every
  // waveform bar slowly, so the figure is an upper bound of what a browser takes.
  it("shows the first page of a thousand-entry history (timed)", async () => {
    const times: number[] = [];
    for (let run = 0; run < 4; run++) {
      const start = performance.now();
      render(<DictateHistorySection />);
      await waitFor(() => expect(rows()).toBe(PAGE_SIZE), { timeout: 20_000, interval: 2 });
      times.push(performance.now() - start);
      cleanup();
    }
    const warm = times.slice(1).sort((a, b) => a - b);
    console.info(
      `[ MEASURE  ] Home over 1,000 history entries: median ${warm[1].toFixed(0)} ms warm, ${times[0].toFixed(0)} ms cold (jsdom)`,
    );
    expect(warm[1]).toBeLessThan(10_000);
  }, 120_000);
});
