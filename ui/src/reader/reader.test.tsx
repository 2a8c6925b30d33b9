import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { type Answer } from "../testing/fakeBridge";
import { dropOnWindow } from "../testing/fileDrop";
import { pageCoreForEachTest } from "../testing/pageCore";
import {
  LIBRARY_KEY,
  openingPlace,
  readLibrary,
  shownLibrary,
  withOpened,
  writeLibrary,
  type DocumentSummary,
} from "./readerLibrary";
import {
  activeWord,
  audiobookChapters,
  cacheKey,
  presetLabel,
  ReaderPlayer,
  shouldSaveProgress,
  UnitAudioCache,
} from "./readerPlayer";
import { ReaderSection } from "./ReaderSection";
import { ok, opened, pause } from "./readerTestKit";
import { cleanSectionText, paragraphChunks, sectionTitle, sectionUnits } from "./readerText";

const summary = (id: string, fields: Partial<DocumentSummary> = {}): DocumentSummary => ({
  id,
  path: `/docs/${id}.pdf`,
  name: `${id}.pdf`,
  kind: "pdf",
  sizeBytes: 1000,
  sourceModifiedMs: null,
  wordCount: 10,
  pageCount: 1,
  sectionCount: 1,
  extractionEngine: "poppler",
  openedAt: 1,
  ...fields,
});

describe("ReaderLibrary", () => {
  const page = pageCoreForEachTest(() => ({ list_reader_documents: ok([]) }));

  it.each([
    ["Intro-\nduction to it", "Introduction to it"],
    ["Dash--\nline", "Dash-- line"],
    ["Top\n---\nx\nXXX\n• · *\nEnd", "Top End"],
    ["  one  \n\n\n  two\n", "one\n\ntwo"],
    ["xxxx stays", "xxxx stays"],
  ])("cleans %j to %j", (text, cleaned) => {
    expect(cleanSectionText(text)).toBe(cleaned);
  });

  it.each([
    ["x\n\nAb\n\nChapter one", 1, "Chapter one"],
    ["A".repeat(90), 1, `${"A".repeat(80)}…`],
    ["xx\n--", 3, "Section 3"],
  ])("titles %j as section %d: %j", (text, number, title) => {
    expect(sectionTitle(cleanSectionText(text), number)).toBe(title);
  });

  it("keeps 48 documents, the newest first, and drops rows missing a field", () => {
    let library: DocumentSummary[] = [];
    for (let i = 1; i <= 49; i++) library = withOpened(library, summary(`doc${i}`, { openedAt: i }));
    writeLibrary(library);
    expect(readLibrary().map((row) => row.id)).toEqual(Array.from({ length: 48 }, (_, i) => `doc${49 - i}`));
    localStorage.setItem(
      LIBRARY_KEY,
      JSON.stringify([
        summary("kept"),
        { ...summary("no-size"), sizeBytes: undefined },
        summary("odd", { kind: "rtf" as never }),
        "junk",
      ]),
    );
    expect(readLibrary().map((row) => row.id)).toEqual(["kept"]);
    localStorage.setItem(LIBRARY_KEY, "{not json");
    expect(readLibrary()).toEqual([]);
  });

  it.each([
    [
      { playbackRate: 3, language: "", progress: { sectionIndex: 9, unitIndex: -2, positionMs: 1500.7 } },
      4,
      { sectionIndex: 3, unitIndex: 0, positionMs: 1500, playbackRate: 1, language: "auto" },
    ],
    [
      { playbackRate: 1.5, language: "de", progress: { sectionIndex: 1.9 } },
      4,
      { sectionIndex: 1, unitIndex: 0, positionMs: 0, playbackRate: 1.5, language: "de" },
    ],
    [
      { progress: { sectionIndex: "2" as never } },
      4,
      { sectionIndex: 0, unitIndex: 0, positionMs: 0, playbackRate: 1, language: "auto" },
    ],
  ])("brings the stored state %j within %d sections", (state, sections, place) => {
    expect(openingPlace(state, sections)).toEqual(place);
  });

  it("sorts and searches by name, kind and path", () => {
    const library = [
      summary("b", { name: "Beta.pdf", openedAt: 2, sizeBytes: 5 }),
      summary("a", { name: "alpha.md", kind: "markdown", path: "/notes/a.md", openedAt: 1, sizeBytes: 9 }),
    ];
    expect(shownLibrary(library, "", "recent").map((row) => row.id)).toEqual(["b", "a"]);
    expect(shownLibrary(library, "", "name_asc").map((row) => row.id)).toEqual(["a", "b"]);
    expect(shownLibrary(library, "", "largest").map((row) => row.id)).toEqual(["a", "b"]);
    expect(shownLibrary(library, " MD ", "recent").map((row) => row.id)).toEqual(["a"]);
    expect(shownLibrary(library, "notes", "recent").map((row) => row.id)).toEqual(["a"]);
  });

  it("opens a dropped document on the next turn, refuses audio, and Escape returns to the library", async () => {
    page.core.table.read_reader_document = ok(
      opened("story", ["Chapter One\n\nIt was a dark night.", "Chapter Two\n\nMorning came."]),
    );
    render(<ReaderSection />);
    await pause();
    dropOnWindow("file:///home/ana/take.wav");
    expect(screen.getByRole("alert").textContent).toBe("Open File Transcription for audio or video.");
    dropOnWindow("file:///docs/story.txt");
    expect(page.calls("read_reader_document")).toEqual([]);
    await pause();
    await pause();
    expect(page.calls("read_reader_document")).toEqual([{ sourcePath: "/docs/story.txt" }]);
    expect(screen.getByRole("heading", { name: "Chapter Two" })).toBeTruthy();
    expect(screen.getByText("Section 2 of 2")).toBeTruthy();
    expect(document.querySelector('[data-unit-id="s0-p1-c0"]')?.textContent).toBe("It was a dark night. ");
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(within(screen.getByRole("list", { name: "Reader library" })).getByText("story.txt")).toBeTruthy();
  });

  it("opens the file dialog for the workspace's picker event and opens the chosen document", async () => {
    page.core.table["plugin:dialog|open"] = ok("/docs/story.txt");
    page.core.table.read_reader_document = ok(opened("story", ["Chapter One\n\nText."]));
    render(<ReaderSection />);
    await pause();
    act(() => void window.dispatchEvent(new CustomEvent("reader-open-document-picker")));
    await pause();
    await pause();
    expect(page.calls("plugin:dialog|open")).toEqual([
      {
        options: {
          multiple: false,
          filters: [{ name: "Documents", extensions: ["pdf", "docx", "epub", "txt", "text", "md", "markdown"] }],
        },
      },
    ]);
    expect(page.calls("read_reader_document")).toEqual([{ sourcePath: "/docs/story.txt" }]);
    expect(screen.getByRole("heading", { name: "Chapter One" })).toBeTruthy();
  });

  it("empties the viewer when the open document is removed", async () => {
    page.core.table.list_reader_documents = ok([
      {
        id: "story",
        path: "/docs/story.txt",
        name: "story.txt",
        kind: "text",
        size_bytes: 2048,
        source_modified_ms: null,
        word_count: 5,
        page_count: 1,
        section_count: 1,
        extraction_engine: "plain",
        thumbnail_data_url: null,
        imported_at_ms: 1,
        updated_at_ms: 5,
      },
    ]);
    page.core.table.read_reader_document = ok(opened("story", ["Chapter One\n\nText."]));
    page.core.table.remove_reader_document = ok();
    render(<ReaderSection />);
    await pause();
    fireEvent.click(screen.getByText("TXT"));
    await pause();
    fireEvent.click(screen.getByRole("radio", { name: "Document" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove document" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm remove document" }));
    await pause();
    expect(page.calls("remove_reader_document")).toEqual([{ id: "story" }]);
    expect(screen.getByText("No documents yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Viewer" }));
    expect(screen.getByText("Add a document to start reading")).toBeTruthy();
  });
});

describe("ReaderPlayback", () => {
  const page = pageCoreForEachTest(() => ({
    synthesize_reader_audio_unit: ({ unit }) =>
      ok({
        path: `/cache/${(unit as { id: string }).id}.wav`,
        duration_ms: 4_000,
        words: [
          { text: "It", start_ms: 0, end_ms: 300 },
          { text: "was", start_ms: 300, end_ms: 600 },
        ],
        cache_hit: false,
        aligned: false,
      }),
    "plugin:fs|read_file": ok([82, 73, 70, 70]),
  }));

  let made = 0;
  const revoked: string[] = [];
  beforeEach(() => {
    made = 0;
    revoked.length = 0;
    Object.assign(URL, {
      createObjectURL: () => `blob:unit-${++made}`,
      revokeObjectURL: (url: string) => revoked.push(url),
    });
  });

  const units = (count: number) =>
    Array.from({ length: count }, (_, i) => ({
      id: `s0-p${i}-c0`,
      text: `Unit ${i}.`,
      sectionIndex: Math.floor(i / 4),
      paragraphIndex: i,
    }));
  function fakeAudio() {
    return { src: "", currentTime: 0, play: vi.fn(async () => {}), pause: vi.fn() };
  }
  function player(count = 10) {
    const audio = fakeAudio();
    const progress: [number, number][] = [];
    const made = new ReaderPlayer(
      audio,
      { documentId: "doc", units: units(count), rate: 1, language: "auto" },
      { onChange: () => {}, onProgress: (i, ms) => progress.push([i, ms]), onError: () => {} },
    );
    return { audio, player: made, progress };
  }
  const synthesized = () => page.calls("synthesize_reader_audio_unit").map((args) => (args.unit as { id: string }).id);

  it("asks for the unit and the next two, and drops a load that a later jump overtook", async () => {
    const { player: engine, audio } = player();
    const answers: ((answer: Answer) => void)[] = [];
    const real = page.core.table.synthesize_reader_audio_unit as (args: Record<string, unknown>) => Answer;
    page.core.table.synthesize_reader_audio_unit = (args) => {
      if ((args.unit as { id: string }).id !== "s0-p3-c0") return real(args);
      return new Promise<Answer>((resolve) => answers.push(() => resolve(real(args)))) as never;
    };
    const third = engine.playUnit(3);
    await pause();
    expect(synthesized()).toEqual(["s0-p4-c0", "s0-p5-c0", "s0-p3-c0"]);
    await engine.playUnit(7);
    expect(audio.src).toBe(`blob:unit-${made}`);
    const seventh = audio.src;
    answers[0](ok());
    await third;
    expect(audio.src).toBe(seventh);
    expect(engine.state.index).toBe(7);
  });

  it("resumes in place after a pause, and starts at the first unit after a stop", async () => {
    const { player: engine, audio } = player();
    await engine.playUnit(2);
    audio.currentTime = 1.5;
    engine.toggle();
    expect(engine.state).toMatchObject({ status: "paused", positionMs: 1500 });
    const calls = synthesized().length;
    engine.toggle();
    expect(engine.state.status).toBe("playing");
    expect(audio.currentTime).toBe(1.5);
    expect(synthesized()).toHaveLength(calls);
    engine.stop();
    engine.toggle();
    await pause();
    expect(engine.state.index).toBe(0);
    expect(audio.currentTime).toBe(0);
  });

  it("holds sixteen unit audios and gives the oldest address back for the seventeenth", async () => {
    const cache = new UnitAudioCache();
    for (let i = 1; i <= 17; i++) cache.put(`k${i}`, { url: `blob:${i}`, durationMs: 1, words: [] });
    expect(revoked).toEqual(["blob:1"]);
    expect(cache.get("k1")).toBeUndefined();
    expect(cacheKey("s1-p0-c0", null, 1.25, "auto")).toBe("s1-p0-c0::::1.25::");
  });

  it("marks the word being read and reports the place at most every 80 ms", async () => {
    const { player: engine, progress } = player();
    await engine.playUnit(0);
    engine.tick(350, 1_000);
    engine.tick(400, 1_050);
    engine.tick(500, 1_090);
    expect(engine.state.activeWord).toBe(1);
    expect(progress).toEqual([
      [0, 350],
      [0, 500],
    ]);
    expect(activeWord([], 10)).toBe(-1);
  });

  it.each([
    [0, 1_000, 900, true],
    [2_000, 2_000, 600, false],
    [2_000, 2_100, 600, true],
  ])("saves progress at %d ms, now %d, last saved %d: %s", (position, now, last, due) => {
    expect(shouldSaveProgress(position, now, last)).toBe(due);
  });

  it("groups the audiobook's chapters by section and names presets by the system-voices rule", () => {
    expect(
      audiobookChapters(units(6), ["Intro", ""]).map((chapter) => [
        chapter.title,
        chapter.units.map((unit) => unit.id),
      ]),
    ).toEqual([
      ["Intro", ["s0-p0-c0", "s0-p1-c0", "s0-p2-c0", "s0-p3-c0"]],
      ["Section 2", ["s0-p4-c0", "s0-p5-c0"]],
    ]);
    expect([presetLabel("System Voices", "Ana"), presetLabel("Kokoro", "Ana"), presetLabel("Kokoro", null)]).toEqual([
      "Ana",
      "Kokoro - Ana",
      "Kokoro",
    ]);
  });

  it("cuts 1,000 characters of 200-character sentences into three chunks within 480", () => {
    const sentence = `${"word ".repeat(39)}done.`;
    expect(sentence.length).toBe(200);
    const chunks = paragraphChunks(Array.from({ length: 5 }, () => sentence).join(" "));
    expect(chunks).toHaveLength(3);
    expect(chunks.every((chunk) => chunk.length <= 480)).toBe(true);
  });

  it("cuts a 1,200-character word into 480, 480 and 240", () => {
    expect(paragraphChunks("a".repeat(1_200)).map((chunk) => chunk.length)).toEqual([480, 480, 240]);
  });

  it("names units by section, counted paragraph and chunk", () => {
    const long = Array.from({ length: 3 }, () => `${"x".repeat(300)}.`).join(" ");
    const units = sectionUnits(`First.\n\n   \n\nSecond ${long}`, 2);
    expect(units.map((unit) => unit.id)).toEqual(["s2-p0-c0", "s2-p1-c0", "s2-p1-c1", "s2-p1-c2"]);
  });
});
