import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { HistoryEntry } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { emitShellEvent, FakeCore, removeBridge, type Answer } from "../testing/fakeBridge";
import { at, historyEntry, historyPage, homeCore, ok, refused } from "./homeTestKit";
import { Toaster } from "sonner";
import { loadHistoryAudio } from "./audioLoader";
import { DictateHistorySection } from "./DictateHistorySection";
import { FIRST_DICTATION_KEY } from "./firstDictation";
import {
  dayKey,
  dayLabel,
  displayTitle,
  durationLabel,
  groupByDay,
  repeatsTitle,
  shortcutText,
  snippet,
} from "./historyText";
import { homeInsights, mostFrequent } from "./homeInsights";

const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const entry = historyEntry;
const page = historyPage;

describe("DictationHome", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = homeCore();
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  const pageCalls = () => core.calls.filter((call) => call.cmd === "get_history_entries_page").map((call) => call.args);

  // Waits out the translator's first load as well as the section's own calls.
  async function openHome(extra: ReactNode = null) {
    render(
      <>
        <DictateHistorySection />
        {extra}
      </>,
    );
    await screen.findByRole("group", { name: "Recent activity" });
    await pause();
  }

  describe("list loading", () => {
    it("reloads everything already shown after history-updated, and loads more from the end", async () => {
      const entries = Array.from({ length: 120 }, (_, i) => entry({ timestamp: at(2026, 3, 10) - i }));
      core.table.get_history_entries_page = page(entries, true);
      await openHome();
      act(() => emitShellEvent("history-updated"));
      await pause();
      core.table.get_history_entries_page = page([entry()], false);
      fireEvent.click(screen.getByRole("button", { name: "Load more" }));
      await pause();
      expect(pageCalls()).toEqual([
        { offset: 0, limit: 50 },
        { offset: 0, limit: 120 },
        { offset: 120, limit: 50 },
      ]);
      expect(screen.queryByRole("button", { name: "Load more" })).toBeNull();
      expect(document.querySelectorAll(".history-row")).toHaveLength(121);
      // 121 rows with their waveforms in jsdom: seconds alone, far more beside a full test run.
    }, 90_000);

    it("drops an answer that a newer load overtook", async () => {
      const answers: ((answer: Answer) => void)[] = [];
      core.table.get_history_entries_page = () => new Promise<Answer>((resolve) => answers.push(resolve)) as never;
      await openHome();
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect(answers).toHaveLength(2);
      answers[1](page([entry({ display_title: "Newer list" })]));
      await pause();
      answers[0](page([entry({ display_title: "Older list" })]));
      await pause();
      expect(screen.getByText("Newer list")).toBeTruthy();
      expect(screen.queryByText("Older list")).toBeNull();
    });

    it("keeps the list and tells the user when a reload fails", async () => {
      core.table.get_history_entries_page = page([entry({ display_title: "Kept entry" })]);
      await openHome();
      core.table.get_history_entries_page = refused("database is locked");
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect(screen.getByText("Kept entry")).toBeTruthy();
      expect(console.error).toHaveBeenCalledWith("Failed to load history entries:", "database is locked");
    });

    it("says in the list's place why a history that cannot be read shows nothing, until a load succeeds", async () => {
      const newer = "This history was written by a newer version of Wim Dax; it is left as it is.";
      core.table.get_history_entries_page = refused(newer);
      await openHome(<Toaster />);
      expect(screen.getByRole("alert").textContent).toBe(newer);
      expect(screen.queryByText("No dictations yet. Start speaking to build your recent history.")).toBeNull();
      expect(screen.queryByText(`Failed to load history: ${newer}`)).toBeNull();
      core.table.get_history_entries_page = page([entry({ display_title: "Readable again" })]);
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.getByText("Readable again")).toBeTruthy();
    });

    it("shows the empty state when there is no entry", async () => {
      await openHome();
      expect(screen.getByText("No dictations yet. Start speaking to build your recent history.")).toBeTruthy();
    });
  });

  describe("texts", () => {
    it.each<[string, Partial<HistoryEntry>, string, string]>([
      [
        "a given title",
        { display_title: " Shopping list ", pasted_text: "Milk and eggs." },
        "Shopping list",
        "Milk and eggs.",
      ],
      [
        "an ellipsis title over two short sentences",
        { display_title: "...", pasted_text: "Call Anna today. She is waiting." },
        "Call Anna today.",
        "Call Anna today. She is waiting.",
      ],
      ["no text at all", { title: "" }, "Recording", ""],
      ["only the stored title", { title: " Memo 4 " }, "Memo 4", ""],
      [
        "refined text before the raw one",
        { post_processed_text: "Refined.", transcription_text: "raw" },
        "Refined.",
        "Refined.",
      ],
      [
        "a long first sentence",
        { transcription_text: "This sentence runs on well past the seventy two characters a title may hold, surely." },
        "This sentence runs on well past the seventy two characters a title may…",
        "This sentence runs on well past the seventy two characters a title may hold, surely.",
      ],
    ])("%s", (_, fields, title, text) => {
      expect(displayTitle(entry(fields))).toBe(title);
      expect(snippet(entry(fields))).toBe(text);
    });

    it("cuts a long snippet at 140 characters", () => {
      const long = `${"word ".repeat(27)}tail and more`;
      expect(snippet(entry({ pasted_text: long }))).toBe(`${long.slice(0, 140).trimEnd()}…`);
    });

    it.each([
      ["Call Anna today.", "Call Anna today. She is waiting.", true],
      ["Hello!", "hello", true],
      ["Shopping list", "Milk and eggs.", false],
      ["Recording", "", true],
    ])("title %s and snippet %s repeat: %s", (title, text, repeats) => expect(repeatsTitle(title, text)).toBe(repeats));

    it.each([
      [null, null],
      [0, null],
      [59_400, "0:59"],
      [61_000, "1:01"],
      [3_723_000, "1:02:03"],
    ])("duration %s reads %s", (ms, text) => expect(durationLabel(ms)).toBe(text));

    it.each([
      ["", null],
      ["cmd+shift+space", "Super + Shift + Space"],
      ["option+shift+space", "Alt + Shift + Space"],
      ["ctrl + alt + k", "Ctrl + Alt + K"],
      ["super+f12", "Super + F12"],
    ])("binding %s shows %s", (binding, text) => expect(shortcutText(binding)).toBe(text));

    it("groups by local day, never joining the same date of two years, and names today", () => {
      const now = at(2026, 3, 10, 15) * 1000;
      const groups = groupByDay([
        entry({ timestamp: at(2025, 3, 10) }),
        entry({ timestamp: at(2026, 3, 10, 9) }),
        entry({ timestamp: at(2026, 3, 10, 11) }),
      ]);
      expect(groups.map((group) => [group.day, group.entries.length])).toEqual([
        ["2026-03-10", 2],
        ["2025-03-10", 1],
      ]);
      expect(dayLabel(at(2026, 3, 10, 9), "en", "Today", now)).toBe("Today");
      expect(dayLabel(at(2025, 3, 10), "en", "Today", now)).toBe("March 10, 2025");
      expect(dayKey(at(2026, 1, 5))).toBe("2026-01-05");
    });
  });

  describe("insights", () => {
    it("keeps the newest value among equal counts", () => expect(mostFrequent(["b", "a", "a", "b"])).toBe("b"));

    it("finds the day, hour, app and favourite word, skipping stop words", () => {
      const entries = [
        entry({
          timestamp: at(2026, 3, 10, 9),
          pasted_text: "The ocean is there, and the OCEAN again.",
          screen_context_metadata: { active_app_bundle_id: "org.gnome.text_editor" } as never,
        }),
        entry({
          timestamp: at(2026, 3, 3, 9),
          pasted_text: "Ocean breeze, really.",
          screen_context_metadata: { active_app_name: "Mail" } as never,
        }),
        entry({ timestamp: at(2026, 3, 5, 20), pasted_text: "breeze" }),
      ];
      expect(homeInsights(entries, "en")).toEqual({ day: "Tuesday", time: "9 AM", app: "Text Editor", word: "Ocean" });
    });

    it("has nothing to say without entries", () => {
      expect(homeInsights([], "en")).toEqual({ day: null, time: null, app: null, word: null });
    });
  });

  describe("rows", () => {
    it("copies the audio-only sentence for an entry without text", async () => {
      const writeText = vi.fn().mockResolvedValue(undefined);
      Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
      core.table.get_history_entries_page = page([entry({ title: "" })]);
      await openHome();
      expect(screen.getByText("Recording")).toBeTruthy();
      expect(screen.getByText("Audio saved — transcription did not complete")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Copy transcription to clipboard" }));
      await pause();
      expect(writeText).toHaveBeenCalledWith("Audio saved — transcription did not complete");
    });

    it.each([
      [
        true,
        ["1:00", "2 speakers", "Post processed", "Dictionary applied", "Text field check failed", "Markdown saved"],
      ],
      [false, ["1:00", "2 speakers", "Markdown saved"]],
    ])("with technical features %s the meta line shows %j", async (technical, expected) => {
      core.table.get_app_settings = ok({ show_technical_features: technical });
      const { settingsStore } = await import("../stores/useSettings");
      await settingsStore().refreshSettings();
      core.table.get_history_entries_page = page([
        entry({
          duration_ms: 60_000,
          speaker_status: "complete",
          speaker_count: 2,
          post_processed_text: "Refined text.",
          transcription_text: "refined text",
          dictionary_hits: ["Wim Dax"],
          field_snapshot_status: "failed",
          markdown_export_status: "complete",
        }),
      ]);
      await openHome();
      const meta = document.querySelector(".audio-row__meta")!;
      expect(meta.textContent!.split(" · ").slice(1)).toEqual(expected);
    });

    it("says so under a text that was left on the clipboard, and nothing under a pasted one", async () => {
      core.table.get_history_entries_page = page([
        entry({ id: 1, display_title: "Left", delivery_note: "Copied; press Ctrl+V to paste" }),
        entry({ id: 2, display_title: "Pasted", delivery_note: null }),
      ]);
      await openHome();
      const notes = [...document.querySelectorAll(".history-row")].map(
        (row) => row.querySelector(".history-row__note")?.textContent ?? null,
      );
      expect(notes).toEqual(["Copied; press Ctrl+V to paste", null]);
    });

    it("says why an entry holds the unrefined text, and nothing under a refined one", async () => {
      core.table.get_history_entries_page = page([
        entry({ id: 1, display_title: "Plain", post_process_error: "Wim Dax Local did not start." }),
        entry({ id: 2, display_title: "Refined", post_processed_text: "Refined.", post_process_error: null }),
      ]);
      await openHome();
      const errors = [...document.querySelectorAll(".history-row")].map(
        (row) => row.querySelector(".history-row__error")?.textContent ?? null,
      );
      expect(errors).toEqual(["Refinement: Wim Dax Local did not start.", null]);
    });

    it("deletes only after the second press, and Cancel keeps the entry", async () => {
      core.table.get_history_entries_page = page([entry({ id: 7, display_title: "Delete me" })]);
      core.table.delete_history_entry = ok();
      await openHome();
      fireEvent.click(screen.getByRole("button", { name: "Delete entry" }));
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(core.calls.some((call) => call.cmd === "delete_history_entry")).toBe(false);
      fireEvent.click(screen.getByRole("button", { name: "Delete entry" }));
      fireEvent.click(screen.getByRole("button", { name: "Delete entry" }));
      await pause();
      expect(core.calls.filter((call) => call.cmd === "delete_history_entry").map((c) => c.args)).toEqual([{ id: 7 }]);
      expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    });

    it("leaves the star to the reload that follows history-updated", async () => {
      core.table.get_history_entries_page = page([entry({ id: 3, saved: false })]);
      core.table.toggle_history_entry_saved = ok();
      await openHome();
      fireEvent.click(screen.getByRole("button", { name: "Save transcription" }));
      await pause();
      expect(core.calls.find((call) => call.cmd === "toggle_history_entry_saved")?.args).toEqual({ id: 3 });
      expect(screen.getByRole("button", { name: "Save transcription" })).toBeTruthy();
      core.table.get_history_entries_page = page([entry({ id: 3, saved: true })]);
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect(screen.getByRole("button", { name: "Remove from saved" })).toBeTruthy();
    });

    it("marks an unfinished entry and transcribes its recording again into the row", async () => {
      core.table.get_history_entries_page = page([entry({ id: 4, transcription_status: "unfinished" })]);
      core.table.get_audio_file_path = ok("/data/recordings/wim-dax-4.wav");
      core.table.transcribe_file = ok({ text: " go forward ten meters " });
      core.table.update_history_entry_transcription = ok();
      await openHome();
      expect(screen.getByText("Unfinished")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Transcribe again" }));
      await pause();
      const calls = core.calls.filter(
        (call) => call.cmd !== "get_history_entries_page" && call.cmd !== "get_history_entries",
      );
      expect(calls.slice(-3)).toEqual([
        { cmd: "get_audio_file_path", args: { fileName: "wim-dax-4.wav" } },
        { cmd: "transcribe_file", args: { path: "/data/recordings/wim-dax-4.wav" } },
        { cmd: "update_history_entry_transcription", args: { id: 4, text: "go forward ten meters" } },
      ]);
      expect(screen.getByText("go forward ten meters")).toBeTruthy();
      expect(screen.queryByText("Unfinished")).toBeNull();
      expect(screen.queryByRole("button", { name: "Transcribe again" })).toBeNull();
    });

    it("keeps the entry as it was when its recording holds no words", async () => {
      core.table.get_history_entries_page = page([entry({ id: 5, transcription_status: "unfinished" })]);
      core.table.get_audio_file_path = ok("/data/recordings/wim-dax-5.wav");
      core.table.transcribe_file = ok({ text: "  " });
      await openHome(<Toaster />);
      fireEvent.click(screen.getByRole("button", { name: "Transcribe again" }));
      expect(
        await screen.findByText("Could not transcribe the recording: No speech was heard in the recording."),
      ).toBeTruthy();
      expect(core.calls.some((call) => call.cmd === "update_history_entry_transcription")).toBe(false);
      expect(screen.getByText("Unfinished")).toBeTruthy();
    });

    it("says a dictation could not be saved until the history changes again", async () => {
      await openHome();
      act(() => emitShellEvent("history-save-failed", "No space left on device (os error 28)"));
      expect(screen.getByRole("alert").textContent).toBe(
        "A dictation could not be saved to history: No space left on device (os error 28). Its text was delivered, and Wim Dax keeps it until it can be saved.",
      );
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect(screen.queryByRole("alert")).toBeNull();
    });

    it("reports a refused reveal as a notification", async () => {
      core.table.get_history_entries_page = page([entry()]);
      core.table.reveal_history_recording_in_folder = refused("The recording is gone.");
      await openHome(<Toaster />);
      fireEvent.click(screen.getByRole("button", { name: "Show recording in folder" }));
      expect(await screen.findByText("Could not show recording: The recording is gone.")).toBeTruthy();
    });
  });

  describe("first dictation", () => {
    it("shows the reminder until a dictation exists, then remembers that one did", async () => {
      core.table.get_app_settings = ok({
        bindings: { transcribe: { current_binding: "", default_binding: "ctrl+space" } },
      });
      const { settingsStore } = await import("../stores/useSettings");
      await settingsStore().refreshSettings();
      await openHome();
      const reminder = screen.getByRole("region", { name: "Try Wim Dax anywhere you can type" });
      expect(within(reminder).getByText("Ctrl + Space")).toBeTruthy();
      core.table.get_latest_history_entry = ok(entry());
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect(screen.queryByRole("region", { name: "Try Wim Dax anywhere you can type" })).toBeNull();
      expect(localStorage.getItem(FIRST_DICTATION_KEY)).toBe("1");
    });

    // The routes each desktop's core answers: X11; GNOME without the portal's shortcuts and
    // keys, where the text waits on Xwayland's clipboard; weston, which reaches nothing.
    const x11 = {
      session: "x11",
      compositor: "",
      clipboard: "x11-clipboard",
      keys: "xtest",
      shortcuts: "x11-key-grabs",
    };
    const gnome = {
      session: "wayland",
      compositor: "GNOME",
      clipboard: "x11-clipboard",
      keys: "desktop-portal",
      shortcuts: "desktop-shortcuts",
    };
    const weston = {
      session: "wayland",
      compositor: "weston",
      clipboard: "process-only",
      keys: "none",
      shortcuts: "desktop-shortcuts",
    };
    it.each([
      [
        "X11",
        x11,
        [
          "Place your cursor",
          "Hold the shortcut, speak naturally, then release.",
          "enters the transcript into the focused field",
        ],
      ],
      [
        "GNOME",
        gnome,
        [
          "Place your cursor",
          "Press the shortcut once, speak naturally, then press it again.",
          "leaves the transcript on the clipboard: press Ctrl+V",
        ],
      ],
      [
        "weston",
        weston,
        [
          "Run wim_dax --toggle-transcription, speak naturally, then run it again.",
          "keeps the transcript in the history below: copy it from there.",
        ],
      ],
    ])("on %s the checklist says what the desktop allows", async (_, routes, lines) => {
      core.table.get_desktop_routes = ok(routes);
      await openHome();
      await pause();
      const items = [...document.querySelectorAll(".home-reminder li")].map((item) => item.textContent);
      expect(items).toHaveLength(lines.length);
      lines.forEach((line, at) => expect(items[at]).toContain(line));
    });
  });

  describe("audio loader", () => {
    it("wraps the recording's bytes as WAV", async () => {
      core.table.get_audio_file_path = ok("/data/recordings/a.wav");
      core.table["plugin:fs|read_file"] = ok([82, 73, 70, 70]);
      const created = vi.fn().mockReturnValue("blob:recording");
      URL.createObjectURL = created;
      expect(await loadHistoryAudio("a.wav")).toBe("blob:recording");
      const blob = created.mock.calls[0][0] as Blob;
      expect(blob.type).toBe("audio/wav");
      expect(blob.size).toBe(4);
      expect(core.calls.map((call) => [call.cmd, call.args])).toEqual([
        ["get_audio_file_path", { fileName: "a.wav" }],
        ["plugin:fs|read_file", { path: "/data/recordings/a.wav" }],
      ]);
    });

    it("gives nothing when the path is refused", async () => {
      core.table.get_audio_file_path = refused("No such recording.");
      expect(await loadHistoryAudio("gone.wav")).toBeNull();
      expect(console.error).toHaveBeenCalledWith("Failed to get audio file path:", expect.anything());
    });
  });
});
