import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ReaderRenderedPage } from "../bindings/types";
import type { Answer } from "../testing/fakeBridge";
import { pageCoreForEachTest } from "../testing/pageCore";
import { findPassage, hintedPage, normaliseWord, searchOrder } from "./readerPages";
import { ReaderSection } from "./ReaderSection";
import { ok, opened, pause, playableAudio, renderedPage } from "./readerTestKit";

const pagesOf = (...texts: string[]) =>
  new Map<number, ReaderRenderedPage>(texts.map((text, index) => [index, renderedPage(index, text)]));

const pdf = (id: string, sections: string[], pageCount: number) =>
  opened(id, sections, { kind: "pdf", path: `/docs/${id}.pdf`, name: `${id}.pdf`, page_count: pageCount });

describe("ReaderLibrary", () => {
  const page = pageCoreForEachTest(() => ({ list_reader_documents: ok([]) }));

  it.each([
    ["It's", "its"],
    // Everything from U+00C0 up stays, the typographic apostrophe and dash too.
    ["Don’t", "don’t"],
    ["Café,", "café"],
    ["«Ёлка»", "ёлка"],
    ["3.14", "314"],
    ["—", "—"],
    ["(-)", ""],
  ])("normalises %j to %j", (word, normalised) => {
    expect(normaliseWord(word)).toBe(normalised);
  });

  it.each([
    [0, 10, 5, 0],
    [9, 10, 5, 4],
    [5, 11, 3, 1],
    [3, 1, 4, 0],
  ])("hints page %#: unit %d of %d over %d pages → %d", (unit, units, pages, hinted) => {
    expect(hintedPage(unit, units, pages)).toBe(hinted);
  });

  it("searches the hinted page, then nearer pages first, the higher before the lower", () => {
    expect(searchOrder(2, 5)).toEqual([2, 3, 1, 4, 0]);
    expect(searchOrder(4, 5)).toEqual([4, 3, 2, 1, 0]);
  });

  it.each([
    // k = 4 needs 3 words in place: one miss still matches.
    ["the river was high", ["so the river is high after rain"], 0, { page: 0, words: ["the", "river", "is", "high"] }],
    // Two misses of four do not.
    ["the river was low", ["so the river is high after rain"], 0, null],
    // k = 2 needs both words.
    ["old bridge", ["at the old bridge"], 0, { page: 0, words: ["old", "bridge"] }],
    // One word can never reach two matches.
    ["bridge", ["the bridge"], 0, null],
    // The passage is cut at the page end.
    ["after rain we", ["so the river is high after rain"], 0, { page: 0, words: ["after", "rain"] }],
  ])("finds %j on %j", (unit, texts, hinted, expected) => {
    const found = findPassage(unit, pagesOf(...texts), hinted, texts.length);
    expect(found && { page: found.pageIndex, words: found.words.map((word) => word.text) }).toEqual(expected);
  });

  it("prefers the nearer page, and the higher one at the same distance", () => {
    const pages = pagesOf("at the old bridge", "nothing here", "nothing here", "at the old bridge", "the old bridge");
    expect(findPassage("the old bridge", pages, 2, 5)?.pageIndex).toBe(3);
    expect(findPassage("the old bridge", pages, 1, 5)?.pageIndex).toBe(0);
    expect(findPassage("the old bridge", pages, 0, 5)?.pageIndex).toBe(0);
  });

  it("renders the hinted pages at scale 2 and shows no highlight when the words match no page", async () => {
    Object.assign(page.core.table, playableAudio());
    page.core.table.read_reader_document = ok(pdf("atlas", ["Chapter One\n\nIt was a dark night."], 5));
    page.core.table.render_reader_page = ({ pageIndex }) =>
      ok(renderedPage(pageIndex as number, "Unrelated words on this page"));
    render(<ReaderSection />);
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/atlas.pdf" }));
    await pause();
    fireEvent.click(screen.getByRole("radio", { name: "Page" }));
    await pause();
    expect(page.calls("render_reader_page")).toEqual([
      { documentId: "atlas", pageIndex: 0, scale: 2 },
      { documentId: "atlas", pageIndex: 1, scale: 2 },
    ]);
    expect(screen.getByRole("img", { name: "Page 1" })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Render page" })).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await pause();
    await pause();
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
    expect(document.querySelector(".reader-page__passage")).toBeNull();
  });

  it("shades the passage being read and marks its current word", async () => {
    Object.assign(page.core.table, playableAudio());
    page.core.table.read_reader_document = ok(pdf("atlas", ["It was a dark night."], 1));
    page.core.table.render_reader_page = ok(renderedPage(0, "Title It was a dark night. End"));
    render(<ReaderSection />);
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/atlas.pdf" }));
    await pause();
    fireEvent.click(screen.getByRole("radio", { name: "Page" }));
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await pause();
    await pause();
    const passage = document.querySelector<HTMLElement>(".reader-page__passage")!;
    // Words 1 to 5 of the page: x from 10 to 58 of 200 points.
    expect([passage.style.left, passage.style.width]).toEqual(["5%", "24%"]);
    const word = document.querySelector<HTMLElement>(".reader-page__word")!;
    expect(word.style.left).toBe("5%");
    const audio = document.querySelector("audio")!;
    Object.defineProperty(audio, "currentTime", { value: 0.35, configurable: true });
    act(() => void audio.dispatchEvent(new Event("timeupdate")));
    expect(document.querySelector<HTMLElement>(".reader-page__word")!.style.left).toBe("10%");
  });

  it("drops a page render that answers after another document opened, and retries a failed one", async () => {
    const answers: (() => void)[] = [];
    page.core.table.read_reader_document = ({ sourcePath }) =>
      ok(sourcePath === "/docs/old.pdf" ? pdf("old", ["Old text."], 1) : pdf("new", ["New text."], 1));
    page.core.table.render_reader_page = ({ documentId }) =>
      documentId === "old"
        ? (new Promise<Answer>((resolve) => answers.push(() => resolve(ok(renderedPage(0, "Old text."))))) as never)
        : { status: "error", error: "the PDF is locked by a password" };
    render(<ReaderSection />);
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/old.pdf" }));
    await pause();
    fireEvent.click(screen.getByRole("radio", { name: "Page" }));
    await pause();
    expect(screen.getByText("Rendering page")).toBeTruthy();
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/new.pdf" }));
    await pause();
    fireEvent.click(screen.getByRole("radio", { name: "Page" }));
    await pause();
    answers[0]();
    await pause();
    expect(screen.queryByRole("img")).toBeNull();
    expect(screen.getByText("Page could not render")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("the PDF is locked by a password");
    expect(page.calls("render_reader_page")).toHaveLength(2);
    page.core.table.render_reader_page = ok(renderedPage(0, "New text."));
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await pause();
    expect(screen.getByRole("img", { name: "Page 1" })).toBeTruthy();
    expect(page.calls("render_reader_page").map((call) => call.documentId)).toEqual(["old", "new", "new"]);
  });

  it("hides the layout toggle for a document that is not a PDF", async () => {
    page.core.table.read_reader_document = ok(opened("notes", ["Some text."]));
    render(<ReaderSection />);
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/notes.txt" }));
    await pause();
    expect(screen.getByRole("heading", { name: "Some text." })).toBeTruthy();
    expect(screen.queryByRole("radiogroup", { name: "Reader layout" })).toBeNull();
  });

  it("stops following when the user scrolls while reading, and Jump to playing follows again", async () => {
    Object.assign(page.core.table, playableAudio());
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.getAttribute("data-unit-id") ?? this.tagName);
    };
    page.core.table.read_reader_document = ok(
      opened("story", ["Chapter One\n\nIt was a dark night.\n\nMorning came."]),
    );
    render(<ReaderSection />);
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/story.txt" }));
    await pause();
    fireEvent.click(screen.getByText("It was a dark night."));
    await pause(20);
    expect(scrolled).toContain("s0-p1-c0");
    expect(document.querySelector(".reader-jump-to-playing")).toBeNull();
    // The viewer's own scroll is not the user's.
    fireEvent.scroll(document);
    expect(document.querySelector(".reader-jump-to-playing")).toBeNull();
    vi.spyOn(Date, "now").mockReturnValue(Date.now() + 1_000);
    fireEvent.scroll(document);
    const jump = screen.getByRole("button", { name: "Jump to playing" });
    expect(jump.className).toBe("reader-jump-to-playing");
    scrolled.length = 0;
    fireEvent.click(jump);
    await pause(20);
    expect(scrolled).toContain("s0-p1-c0");
    expect(screen.queryByRole("button", { name: "Jump to playing" })).toBeNull();
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it("copies the current section's cleaned text, shows Copied for 1,600 ms, and reports a refusal", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    page.core.table.read_reader_document = ok(
      opened("story", ["Chapter One\n\nIt was a dark-\nness.", "Second part."]),
    );
    render(<ReaderSection />);
    window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/story.txt" }));
    await pause();
    vi.useFakeTimers();
    try {
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy section" })));
      expect(writeText).toHaveBeenCalledWith("Chapter One\n\nIt was a darkness.");
      expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
      act(() => void vi.advanceTimersByTime(1_599));
      expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
      act(() => void vi.advanceTimersByTime(1));
      expect(screen.getByRole("button", { name: "Copy section" })).toBeTruthy();
      writeText.mockRejectedValueOnce(new Error("denied"));
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy section" })));
      expect(screen.getByRole("alert").textContent).toBe("Failed to copy document text.");
    } finally {
      vi.useRealTimers();
    }
  });
});
