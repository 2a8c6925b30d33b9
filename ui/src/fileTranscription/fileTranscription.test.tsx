import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WatchFolderConfig, WatchFolderExistingFile } from "../bindings/types";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { settingsStore } from "../stores/useSettings";
import { emitShellEvent, type AnswerTable } from "../testing/fakeBridge";
import { dropOnWindow } from "../testing/fileDrop";
import { emotionBars, fileSizeText, fileStatus, subtitleName, type RunState } from "./fileText";
import { forgetFileRun } from "./fileRun";
import { FileTranscriptionSection } from "./FileTranscriptionSection";
import { forgetWatchFolderMemory, WatchFolders } from "./WatchFolders";

const catalog = (selected: string) =>
  ok({
    models: [
      { id: "whisper-small", label: "Whisper Small" },
      { id: "parakeet", label: "Parakeet" },
    ],
    selection: { asr_model_id: selected, diarization_model_id: "", emotion_model_id: "" },
  });

const transcript = (segments: unknown[] = [{ start_ms: 0, end_ms: 900, text: "Hello." }]) =>
  ok({ text: "Hello there.", segments, speaker_segments: [], emotion: null });

const status = () => screen.getByTestId("file-transcription-status").textContent;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  forgetWatchFolderMemory();
  forgetFileRun();
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe("FileTranscription", () => {
  const base: RunState = { running: false, error: null, transcript: "", cleanedPath: null, mode: "transcribe" };
  it.each([
    [{ running: true }, "Transcribing 1 file · 0 remaining"],
    [{ running: true, mode: "clean_transcribe" }, "Cleaning and transcribing 1 file · 0 remaining"],
    [{ error: "boom", transcript: "text" }, "Needs attention · 1 file stopped"],
    [{ transcript: "text", cleanedPath: "/a/b-clean.wav" }, "Transcript ready · 1 file complete"],
    [
      { transcript: "text", cleanedPath: "/a/b-clean.wav", mode: "clean_transcribe" },
      "Cleaned transcript ready · 1 file complete",
    ],
    [{ cleanedPath: "/a/b-clean.wav" }, "Cleaned audio ready · b-clean.wav"],
    [{}, "Ready · No files transcribing"],
  ] as const)("reads the run %j as %j", (fields, text) => {
    const line = fileStatus({ ...base, ...fields } as RunState);
    expect(`${line.label} · ${line.detail}`).toBe(text);
  });

  it.each([
    [0, "0 KB"],
    [-5, "0 KB"],
    [Number.NaN, "0 KB"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1.5 * 1024 * 1024, "1.5 MB"],
    [12 * 1024 * 1024, "12 MB"],
    [3 * 1024 ** 4, "3072 GB"],
  ])("writes %d bytes as %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each([
    ["/rec/interview.m4a", "srt", "interview.srt"],
    ["/rec/archive.tar.gz", "vtt", "archive.tar.vtt"],
    [null, "vtt", "transcript.vtt"],
  ] as const)("names the export of %j as %s", (selected, format, name) => {
    expect(subtitleName(selected, format)).toBe(name);
  });

  it("keeps the five highest emotions with bars of at least 2 percent", () => {
    const scores = [0.001, 0.5, 0.2, 0.014, 0.05, 0.235].map((score, i) => ({ label: `e${i}`, score }));
    expect(emotionBars(scores)).toEqual([
      { label: "e1", width: 50, percent: 50 },
      { label: "e5", width: 24, percent: 24 },
      { label: "e2", width: 20, percent: 20 },
      { label: "e4", width: 5, percent: 5 },
      { label: "e3", width: 2, percent: 1 },
    ]);
  });

  async function openFiles(table: AnswerTable = {}) {
    return mountWith({ file_transcription_asr_model_id: "whisper-small" }, <FileTranscriptionSection />, {
      get_speech_analysis_catalog: catalog("whisper-small"),
      "plugin:dialog|open": ok("/rec/interview.m4a"),
      ...table,
    });
  }

  it("transcribes a picked file and exports its subtitles under the file's name", async () => {
    const { calls } = await openFiles({
      transcribe_file: transcript(),
      "plugin:dialog|save": ok("/out/interview.srt"),
      export_subtitles_srt: ok(1),
    });
    expect(status()).toBe("Ready · No files transcribing");
    fireEvent.click(button("Pick File"));
    await flush();
    expect(calls("transcribe_file")).toEqual([{ path: "/rec/interview.m4a" }]);
    expect(status()).toBe("Transcript ready · 1 file complete");
    expect((screen.getByRole("textbox", { name: "Transcript" }) as HTMLTextAreaElement).value).toBe("Hello there.");
    fireEvent.click(button("SRT"));
    await flush();
    expect((calls("plugin:dialog|save")[0].options as { defaultPath: string }).defaultPath).toBe("interview.srt");
    expect(calls("export_subtitles_srt")).toEqual([
      { segments: [{ start_ms: 0, end_ms: 900, text: "Hello." }], path: "/out/interview.srt" },
    ]);
  });

  it("keeps SRT and VTT disabled with their tooltip when the engine gives no timestamps", async () => {
    await openFiles({ transcribe_file: transcript([]) });
    fireEvent.click(button("Pick File"));
    await flush();
    for (const name of ["SRT", "VTT"]) {
      expect(button(name).disabled).toBe(true);
      expect(button(name).title).toBe(
        "This engine does not provide timestamps. Switch to Whisper or Parakeet for SRT/VTT export.",
      );
    }
    expect(button("Copy").disabled).toBe(false);
  });

  it("shows the cleaned file and the cleaned-audio placeholder when the transcription after a clean fails", async () => {
    const { calls } = await openFiles({
      clean_audio_file: ok({ output_path: "/rec/interview-clean.wav", duration_ms: 1 }),
      transcribe_file: refused(""),
    });
    fireEvent.click(screen.getByRole("radio", { name: "Clean + Transcribe" }));
    fireEvent.click(button("Pick File"));
    await flush();
    expect(calls("clean_audio_file")).toEqual([{ path: "/rec/interview.m4a", outputPath: null }]);
    expect(calls("transcribe_file")).toEqual([{ path: "/rec/interview-clean.wav" }]);
    expect(status()).toBe("Needs attention · 1 file stopped");
    expect(screen.getByText(/Cleaned: interview-clean\.wav/)).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe(
      "Processing failedFailed to transcribe file. Try a .wav file or install FFmpeg.",
    );
    expect((screen.getByRole("textbox", { name: "Transcript" }) as HTMLTextAreaElement).placeholder).toBe(
      "Cleaned audio saved. Switch to Clean + Transcribe if you also need a transcript.",
    );
  });

  it("shows the running file and takes no second pick meanwhile", async () => {
    const run = deferred();
    const { calls } = await openFiles({ transcribe_file: run.row });
    fireEvent.click(button("Pick File"));
    await flush();
    expect(button("Transcribing…").disabled).toBe(true);
    expect(status()).toBe("Transcribing 1 file · 0 remainingCurrent file: interview.m4a");
    fireEvent.click(button("Transcribing…"));
    await flush();
    run.release(transcript());
    await flush();
    expect(calls("transcribe_file")).toHaveLength(1);
  });

  it("goes on while another section is shown and has its transcript or its error when the page comes back", async () => {
    for (const [answer, shown] of [
      [transcript(), "Hello there."],
      [refused("the recogniser ended"), "Processing failedthe recogniser ended"],
    ] as const) {
      const run = deferred();
      const { calls, view } = await openFiles({ transcribe_file: run.row });
      fireEvent.click(button("Pick File"));
      await flush();
      view.unmount();
      run.release(answer);
      await flush();
      unmountAll();
      await openFiles({ transcribe_file: transcript() });
      const text = (screen.getByRole("textbox", { name: "Transcript" }) as HTMLTextAreaElement).value;
      expect(text || screen.getByRole("alert").textContent).toBe(shown);
      expect(button("Pick File").disabled).toBe(false);
      expect(calls("transcribe_file")).toHaveLength(1);
      unmountAll();
    }
  });

  it("sends a dropped PDF to the Reader and starts nothing, transcribes a dropped recording, and ignores a drop during a run", async () => {
    const run = deferred();
    const { calls } = await openFiles({ transcribe_file: run.row });
    dropOnWindow("file:///home/ana/book.PDF");
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("Processing failedOpen Reader to add documents.");
    expect(calls("transcribe_file")).toEqual([]);
    dropOnWindow("file:///home/ana/take%201.wav");
    await flush();
    dropOnWindow("file:///home/ana/take%202.wav");
    run.release(transcript());
    await flush();
    expect(calls("transcribe_file")).toEqual([{ path: "/home/ana/take 1.wav" }]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("names the selected model and reads it again when its setting changes", async () => {
    const { core, calls } = await openFiles();
    expect(screen.getByLabelText("Selected model: Whisper Small")).toBeTruthy();
    core.table.get_speech_analysis_catalog = catalog("parakeet");
    core.table.get_app_settings = ok({ file_transcription_asr_model_id: "parakeet" });
    await act(() => settingsStore().refreshSettings());
    await flush();
    expect(calls("get_speech_analysis_catalog")).toHaveLength(2);
    expect(screen.getByLabelText("Selected model: Parakeet")).toBeTruthy();
  });
});

const folder = (id: string, fields: Partial<WatchFolderConfig> = {}): WatchFolderConfig => ({
  id,
  path: `/home/ana/${id}`,
  output_format: "text",
  missing: false,
  delete_after: false,
  enabled: true,
  ...fields,
});

const file = (name: string, fields: Partial<WatchFolderExistingFile> = {}): WatchFolderExistingFile =>
  ({
    path: `/home/ana/in/${name}`,
    relative_path: name,
    size_bytes: 2048,
    has_transcript: false,
    transcript_status: "missing",
    transcript_warning: null,
    ...fields,
  }) as WatchFolderExistingFile;

describe("WatchFolders", () => {
  const progress = (stage: string, name: string, folder_id = "in") => ({
    folder_id,
    source_path: `/home/ana/in/${name}`,
    stage,
    message: null,
  });
  const folderStatus = () => screen.getByTestId("watch-folders-status").textContent;

  async function openFolders(table: AnswerTable = {}) {
    return mountWith({}, <WatchFolders />, {
      list_watch_folders: ok([folder("in")]),
      get_file_icon: ok(null),
      ...table,
    });
  }

  it("keeps the five newest events and reloads the folders on a missing one", async () => {
    const { calls } = await openFolders();
    for (let i = 1; i <= 6; i++)
      act(() => emitShellEvent("watch-folder-progress", progress("completed", `take-${i}.wav`)));
    const items = [...document.querySelectorAll(".watch-activity__item")].map((item) => item.textContent);
    expect(items).toEqual([6, 5, 4, 3, 2].map((i) => `[completed] take-${i}.wav`));
    expect(calls("list_watch_folders")).toHaveLength(1);
    act(() => emitShellEvent("watch-folder-progress", progress("missing", "in")));
    await flush();
    expect(calls("list_watch_folders")).toHaveLength(2);
  });

  it.each([
    [[progress("started", "a.wav")], [folder("in", { missing: true })], "Processing · a.wav"],
    [[progress("failed", "b.wav")], [folder("in")], "Needs attention · b.wav"],
    [[], [folder("in", { missing: true }), folder("out", { missing: true })], "Needs attention · 2 missing folders"],
    [[], [folder("in", { missing: true })], "Needs attention · 1 missing folder"],
    [[progress("completed", "c.wav")], [folder("in"), folder("out")], "WATCHED FOLDERS · 2"],
    [[], [], "Ready · No watched folders"],
  ])("orders the status line: %j with %j reads %j", async (events, folders, text) => {
    await openFolders({ list_watch_folders: ok(folders) });
    for (const event of events) act(() => emitShellEvent("watch-folder-progress", event));
    expect(folderStatus()).toBe(text);
  });

  it("opens the existing files of a folder added from the toolbar, with untranscribed and review files selected", async () => {
    const files = [
      file("new.wav"),
      file("done.wav", { has_transcript: true, transcript_status: "present" }),
      file("short.wav", {
        has_transcript: true,
        transcript_status: "needs_review",
        transcript_warning: "Transcript is very short",
      }),
    ];
    const { calls } = await mountWith({}, <FileTranscriptionSection />, {
      "plugin:dialog|open": ok("/home/ana/in"),
      add_watch_folder: ok(folder("in")),
      list_watch_folders: ok([folder("in")]),
      list_watch_folder_files: ok(files),
      get_file_icon: ok(null),
      transcribe_watch_folder_files: ok(2),
    });
    fireEvent.click(button("+ Add folder"));
    await flush();
    await flush();
    expect(calls("add_watch_folder")).toEqual([{ path: "/home/ana/in", outputFormat: "text", deleteAfter: false }]);
    const dialog = within(screen.getByTestId("watch-folder-existing-files-dialog"));
    const boxes = dialog.getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.map((box) => box.checked)).toEqual([false, true, false, true]);
    expect(boxes[0].indeterminate).toBe(true);
    expect(dialog.getByText("Needs review")).toBeTruthy();
    expect(dialog.getByTitle("short.wav - Transcript is very short")).toBeTruthy();
    fireEvent.click(boxes[0]);
    expect(boxes.every((box) => box.checked)).toBe(true);
    fireEvent.click(boxes[2]);
    fireEvent.click(dialog.getByRole("button", { name: "Transcribe 2 file(s)" }));
    await flush();
    expect(calls("transcribe_watch_folder_files")).toEqual([
      { id: "in", paths: ["/home/ana/in/new.wav", "/home/ana/in/short.wav"] },
    ]);
    expect(screen.queryByTestId("watch-folder-existing-files-dialog")).toBeNull();
    expect(document.querySelector(".watch-folder--highlighted")).toBeTruthy();
  });

  it("opens nothing after adding an empty folder", async () => {
    const { calls } = await openFolders({
      list_watch_folders: ok([]),
      "plugin:dialog|open": ok("/home/ana/in"),
      add_watch_folder: ok(folder("in")),
      list_watch_folder_files: ok([]),
    });
    fireEvent.click(
      within(screen.getByTestId("watch-folders-empty-surface")).getByRole("button", { name: "+ Add folder" }),
    );
    await flush();
    await flush();
    expect(calls("list_watch_folder_files")).toEqual([{ id: "in" }]);
    expect(screen.queryByTestId("watch-folder-existing-files-dialog")).toBeNull();
  });

  it("picks an output format from its menu by keyboard and keeps the tile when the change fails", async () => {
    const { calls } = await openFolders({ update_watch_folder_format: refused("read-only settings") });
    const picker = button("Output format: Text");
    fireEvent.keyDown(picker, { key: "ArrowDown" });
    const list = screen.getByRole("listbox");
    expect(
      within(list)
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["Text", "SRT", "VTT"]);
    fireEvent.keyDown(list, { key: "ArrowUp" });
    fireEvent.keyDown(list, { key: "ArrowUp" });
    fireEvent.keyDown(list, { key: "Enter" });
    await flush();
    expect(calls("update_watch_folder_format")).toEqual([{ id: "in", outputFormat: "srt" }]);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(calls("list_watch_folders")).toHaveLength(1);
    expect(button("Output format: Text")).toBeTruthy();
  });

  it("removes a folder in two steps", async () => {
    const { core, calls } = await openFolders({ remove_watch_folder: ok() });
    fireEvent.click(button("Remove folder"));
    expect(calls("remove_watch_folder")).toEqual([]);
    core.table.list_watch_folders = ok([]);
    fireEvent.click(button("Confirm remove folder"));
    await flush();
    expect(calls("remove_watch_folder")).toEqual([{ id: "in" }]);
    expect(screen.getByTestId("watch-folders-empty-surface")).toBeTruthy();
  });
});
