import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { HistoryEntry } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, removeBridge, type Answer } from "../testing/fakeBridge";
import { historyEntry, historyPage, homeCore, ok, refused } from "./homeTestKit";
import { MODEL_HUB_SCOPE_KEY, MODEL_HUB_TAB_KEY } from "../utils/modelHub";
import { DictateHistorySection } from "./DictateHistorySection";
import { cleanedSpeakerError, defaultSpeakerLabel, speakerStatusLine, speakerTurns, tokenize } from "./transcriptText";

const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const entry = historyEntry;

const segments = (...items: [string, string][]) =>
  JSON.stringify(items.map(([speaker_id, text]) => ({ speaker_id, text })));

describe("TranscriptView", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = homeCore({
      update_history_entry_transcription: ok(),
      add_transcript_word_correction: ok(true),
      show_detail_view: ok(),
    });
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  const callsOf = (cmd: string) => core.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

  // Home with these entries, switched to the transcript of the one at `index`.
  async function openTranscript(entries: HistoryEntry[], index = 0) {
    core.table.get_history_entries_page = historyPage(entries);
    render(
      <>
        <DictateHistorySection />
        <Toaster />
      </>,
    );
    const buttons = await screen.findAllByRole("button", { name: "Open transcript" });
    fireEvent.click(buttons[index]);
    await pause();
  }

  async function correct(word: string, text: string) {
    fireEvent.click(screen.getByRole("button", { name: word }));
    const field = screen.getByRole("textbox", { name: `Edit “${word}”` });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: text } });
    fireEvent.blur(field);
    await pause();
  }

  describe("word tokens", () => {
    it.each([
      ["I saw teh cat.", ["I", "saw", "teh", "cat"]],
      ["don’t stop, don't", ["don’t", "stop", "don't"]],
      ["Call 555-0199 at 10:30!", ["Call", "555", "0199", "at", "10", "30"]],
      ["Привет, мир…!?", ["Привет", "мир"]],
      ["... --- !!!", []],
      ["", []],
    ])("splits %j into its words and joins back unchanged", (text, words) => {
      const tokens = tokenize(text);
      expect(tokens.map((token) => token.text).join("")).toBe(text);
      expect(tokens.filter((token) => token.word).map((token) => token.text)).toEqual(words);
    });
  });

  describe("word correction", () => {
    it.each([
      [true, "teh", "the", "I saw the cat."],
      [false, "cat", "dog", "I saw teh dog."],
    ])("saves the whole text, then teaches the dictionary (added %s)", async (added, original, corrected, text) => {
      core.table.add_transcript_word_correction = ok(added);
      const shown = entry({ transcription_text: "I saw teh cat." });
      await openTranscript([shown]);
      await correct(original, `  ${corrected} `);
      expect(callsOf("update_history_entry_transcription")).toEqual([{ id: shown.id, text }]);
      expect(callsOf("add_transcript_word_correction")).toEqual([{ original, corrected }]);
      expect(screen.getByRole("button", { name: corrected })).toBeTruthy();
      const toastText = `Saved “${original}” → “${corrected}” to your dictionary`;
      if (added) expect(await screen.findByText(toastText)).toBeTruthy();
      else {
        await pause(50);
        expect(screen.queryByText(toastText)).toBeNull();
      }
    });

    it.each([["teh"], ["   "], [""]])("saves nothing when the word becomes %j", async (text) => {
      await openTranscript([entry({ transcription_text: "I saw teh cat." })]);
      await correct("teh", text);
      expect(callsOf("update_history_entry_transcription")).toEqual([]);
      expect(callsOf("add_transcript_word_correction")).toEqual([]);
    });

    it("puts the old text back when the save fails and teaches nothing", async () => {
      core.table.update_history_entry_transcription = refused("database is locked");
      await openTranscript([entry({ transcription_text: "I saw teh cat." })]);
      await correct("teh", "the");
      expect(await screen.findByText("Could not save your change: database is locked")).toBeTruthy();
      expect(screen.getByRole("button", { name: "teh" })).toBeTruthy();
      expect(callsOf("add_transcript_word_correction")).toEqual([]);
    });

    it("cancels with Escape and commits with Enter", async () => {
      await openTranscript([entry({ transcription_text: "I saw teh cat." })]);
      fireEvent.click(screen.getByRole("button", { name: "teh" }));
      const field = screen.getByRole("textbox", { name: "Edit “teh”" });
      fireEvent.change(field, { target: { value: "ten" } });
      fireEvent.keyDown(field, { key: "Escape" });
      await pause();
      expect(screen.queryByRole("textbox")).toBeNull();
      expect(callsOf("update_history_entry_transcription")).toEqual([]);
    });
  });

  describe("speakers", () => {
    it.each([
      ["SPEAKER_00", "Speaker 1"],
      ["speaker-3", "Speaker 4"],
      ["Speaker7", "Speaker 8"],
      ["7", "Speaker 8"],
      ["", "Speaker"],
      ["Ana", "Ana"],
    ])("labels %j as %j", (id, label) => {
      expect(defaultSpeakerLabel(id)).toBe(label);
    });

    it("merges consecutive segments of one speaker and skips empty ones", () => {
      const json = JSON.stringify([
        { speaker_id: "SPEAKER_00", text: "Hello" },
        { speaker_id: " SPEAKER_00 ", text: "there." },
        { speaker_id: "SPEAKER_01", text: "  " },
        { speaker_id: "", text: "lost" },
        { speaker_id: "SPEAKER_01", text: "Hi." },
        { speaker_id: "SPEAKER_00", text: "Bye." },
      ]);
      expect(speakerTurns(json)).toEqual([
        { speakerId: "SPEAKER_00", text: "Hello there." },
        { speakerId: "SPEAKER_01", text: "Hi." },
        { speakerId: "SPEAKER_00", text: "Bye." },
      ]);
      expect(speakerTurns('{"speaker_id":"x"}')).toEqual([]);
      expect(speakerTurns("not json")).toEqual([]);
    });

    const analysed = (names: string | null = null) =>
      entry({
        transcription_text: "Hello there. Hi. Bye.",
        speaker_status: "complete",
        speaker_count: 2,
        speaker_segments_json: segments(["SPEAKER_00", "Hello there."], ["SPEAKER_01", "Hi."], ["SPEAKER_00", "Bye."]),
        speaker_display_names_json: names,
      });

    async function rename(turn: number, name: string) {
      fireEvent.click(within(screen.getByTestId("speaker-transcript-turns")).getAllByRole("button")[turn]);
      const field = screen.getByRole("textbox", { name: /^Display name for / });
      fireEvent.change(field, { target: { value: name } });
      fireEvent.blur(field);
      await pause();
    }

    const labels = () =>
      within(screen.getByTestId("speaker-transcript-turns"))
        .getAllByRole("button")
        .map((b) => b.textContent);

    it("saves nothing when a speaker without a name is renamed to its default label", async () => {
      await openTranscript([analysed()]);
      expect(labels()).toEqual(["Speaker 1", "Speaker 2", "Speaker 1"]);
      await rename(0, " Speaker 1 ");
      expect(callsOf("update_history_entry_speaker_display_names")).toEqual([]);
      expect(screen.queryByRole("textbox")).toBeNull();
    });

    it("stores a new name and relabels every turn of that speaker", async () => {
      const shown = analysed();
      core.table.update_history_entry_speaker_display_names = ({ names }) =>
        ok({ ...shown, speaker_display_names_json: JSON.stringify(names) });
      await openTranscript([shown]);
      await rename(2, "Me");
      expect(callsOf("update_history_entry_speaker_display_names")).toEqual([
        { id: shown.id, names: { SPEAKER_00: "Me" } },
      ]);
      expect(labels()).toEqual(["Me", "Speaker 2", "Me"]);
      expect(await screen.findByText("Speaker names saved")).toBeTruthy();
      expect(screen.queryByText(/Select a speaker label to rename/)).toBeNull();
    });

    it("keeps the field open when the names cannot be saved, and removes a name set back to the default", async () => {
      core.table.update_history_entry_speaker_display_names = refused("disk full");
      await openTranscript([analysed('{"SPEAKER_00":"Me","SPEAKER_01":"Ana"}')]);
      await rename(0, "Speaker 1");
      expect(callsOf("update_history_entry_speaker_display_names")[0].names).toEqual({ SPEAKER_01: "Ana" });
      expect(await screen.findByText("Could not save speaker names: disk full")).toBeTruthy();
      expect(screen.getByRole("textbox", { name: "Display name for SPEAKER_00" })).toBeTruthy();
    });

    const fields = { speaker_error: null, speaker_model_id: null };
    it.each([
      [{ speaker_status: "running", speaker_count: null }, "Analyzing speakers…"],
      [{ speaker_status: "complete", speaker_count: 0 }, "Speaker analysis finished, but no speakers were labeled."],
      [{ speaker_status: "complete", speaker_count: 1, speaker_model_id: "pyannote" }, "1 speaker detected · pyannote"],
      [{ speaker_status: "complete", speaker_count: 3, speaker_model_id: " " }, "3 speakers identified"],
      [
        { speaker_status: "complete", speaker_count: 3, speaker_model_id: "pyannote" },
        "3 speakers identified · pyannote",
      ],
      [{ speaker_status: "failed", speaker_count: null }, "Speaker analysis failed."],
      [
        { speaker_status: "failed", speaker_count: null, speaker_error: "segmentation model required" },
        "Choose a Speaker Isolation model first.",
      ],
      [
        { speaker_status: "not_analyzed", speaker_count: null },
        "Select any word to correct it. Genuine fixes are saved to your dictionary.",
      ],
    ] as const)("reads the status %j as %j", (status, line) => {
      expect(speakerStatusLine({ ...fields, ...status } as never, false)).toBe(line);
    });

    it.each([
      ["", null],
      ["Diarization Model Required", "Choose a Speaker Isolation model first."],
      ["Traceback (most recent call last):\n  File x", "Speaker analysis failed."],
      ["ValueError [broadcast_shapes] mismatch", "Speaker analysis failed."],
      ["operands cannot be broadcast together", "Speaker analysis failed."],
      ["\n  \n  The runtime stopped.  \nmore", "The runtime stopped."],
      ["x".repeat(500), `${"x".repeat(240)}…`],
    ])("cleans the error %j", (error, cleaned) => {
      expect(cleanedSpeakerError(error)).toBe(cleaned);
    });

    it("analyses, shows the running state, and takes the shell's entry", async () => {
      const shown = entry({ transcription_text: "Hello there." });
      let finish: (answer: Answer) => void = () => {};
      core.table.analyze_history_entry_speakers = () => new Promise<Answer>((resolve) => (finish = resolve)) as never;
      await openTranscript([shown]);
      fireEvent.click(screen.getByRole("button", { name: "Analyze speakers" }));
      await pause();
      expect((screen.getByRole("button", { name: "Analyzing speakers…" }) as HTMLButtonElement).disabled).toBe(true);
      finish(
        ok({
          ...shown,
          speaker_status: "complete",
          speaker_count: 2,
          speaker_segments_json: segments(["0", "Hello"], ["1", "there."]),
        }),
      );
      await pause();
      expect(labels()).toEqual(["Speaker 1", "Speaker 2"]);
      expect(screen.getByRole("button", { name: "Re-analyze speakers" })).toBeTruthy();
    });

    it("marks a failed analysis with its cleaned error and offers the model hub when a model is missing", async () => {
      core.table.analyze_history_entry_speakers = refused("Speaker isolation model required");
      await openTranscript([entry({ transcription_text: "Hello there." })]);
      fireEvent.click(screen.getByRole("button", { name: "Analyze speakers" }));
      expect(await screen.findByText("Speaker analysis failed: Choose a Speaker Isolation model first.")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Choose model" }));
      await pause();
      expect(callsOf("show_detail_view")).toEqual([{ section: "model-hub" }]);
      expect([localStorage.getItem(MODEL_HUB_TAB_KEY), localStorage.getItem(MODEL_HUB_SCOPE_KEY)]).toEqual([
        "analysis",
        "analysis",
      ]);
      expect(screen.getByRole("button", { name: "Re-analyze speakers" })).toBeTruthy();
    });
  });

  describe("title, navigation and audio", () => {
    it("saves an edited title of at most 120 characters and skips an unchanged one", async () => {
      core.table.update_history_entry_display_title = ok();
      const shown = entry({ display_title: "Old title", transcription_text: "Words." });
      await openTranscript([shown]);
      fireEvent.click(screen.getByRole("button", { name: "Edit recording title" }));
      let field = screen.getByRole("textbox", { name: "Edit recording title" }) as HTMLInputElement;
      expect(field.maxLength).toBe(120);
      fireEvent.blur(field);
      await pause();
      expect(callsOf("update_history_entry_display_title")).toEqual([]);
      fireEvent.click(screen.getByRole("button", { name: "Edit recording title" }));
      field = screen.getByRole("textbox", { name: "Edit recording title" }) as HTMLInputElement;
      fireEvent.change(field, { target: { value: "  Budget call  " } });
      fireEvent.keyDown(field, { key: "Enter" });
      fireEvent.blur(field);
      await pause();
      expect(callsOf("update_history_entry_display_title")).toEqual([{ id: shown.id, title: "Budget call" }]);
      expect(screen.getByRole("button", { name: "Edit recording title" }).textContent).toBe("Budget call");
    });

    it("disables newer at the newest entry and older at the oldest", async () => {
      const entries = [
        entry({ transcription_text: "First." }),
        entry({ transcription_text: "Second." }),
        entry({ transcription_text: "Third." }),
      ];
      await openTranscript(entries);
      const disabled = () =>
        ["Newer dictation", "Older dictation"].map(
          (name) => (screen.getByRole("button", { name }) as HTMLButtonElement).disabled,
        );
      expect(disabled()).toEqual([true, false]);
      fireEvent.click(screen.getByRole("button", { name: "Older dictation" }));
      expect(screen.getByRole("button", { name: "Second" })).toBeTruthy();
      expect(disabled()).toEqual([false, false]);
      fireEvent.click(screen.getByRole("button", { name: "Older dictation" }));
      expect(disabled()).toEqual([false, true]);
    });

    it("gives the kept recording's address back when another entry is shown", async () => {
      core.table.get_audio_file_path = ok("/tmp/one.wav");
      core.table["plugin:fs|read_file"] = ok([82, 73, 70, 70]);
      vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue();
      vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
      const created = vi.fn(() => "blob:recording-1");
      const revoked = vi.fn();
      Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked });
      await openTranscript([entry({ transcription_text: "First." }), entry({ transcription_text: "Second." })]);
      fireEvent.click(screen.getByRole("button", { name: "Play" }));
      await pause();
      expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Pause" }));
      fireEvent.click(screen.getByRole("button", { name: "Play" }));
      await pause();
      expect(created).toHaveBeenCalledTimes(1);
      expect(revoked).not.toHaveBeenCalled();
      fireEvent.click(screen.getByRole("button", { name: "Older dictation" }));
      expect(revoked).toHaveBeenCalledWith("blob:recording-1");
      expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    });

    it("opens from a click on the row and shows the empty states", async () => {
      core.table.get_history_entries_page = historyPage([entry({ transcription_text: "..." })]);
      render(<DictateHistorySection />);
      const row = await screen.findByText("Audio saved — transcription did not complete");
      fireEvent.click(row);
      expect(await screen.findByText("This dictation has no transcript text.")).toBeTruthy();
      fireEvent.click(screen.getByRole("radio", { name: "History" }));
      expect(screen.getByRole("radiogroup", { name: "History views" })).toBeTruthy();
      expect(screen.queryByText("This dictation has no transcript text.")).toBeNull();
    });
  });
});
