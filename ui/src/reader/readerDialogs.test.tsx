import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Answer } from "../testing/fakeBridge";
import { pageCoreForEachTest } from "../testing/pageCore";
import { STATE_KEY } from "./readerLibrary";
import { ReaderSection } from "./ReaderSection";
import { ok, opened, pause, voicePreset as preset } from "./readerTestKit";

const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
const storedState = () => JSON.parse(localStorage.getItem(STATE_KEY)!).story;
const lastUnits = (calls: Record<string, unknown>[]) =>
  (calls.at(-1)?.units as { id: string; preset_id: string | null }[]).map((unit) => `${unit.id}:${unit.preset_id}`);

async function openStory(text = "") {
  render(<ReaderSection />);
  window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/story.txt" }));
  await pause();
  await pause();
  if (text) expect(screen.getByRole("heading", { name: text })).toBeTruthy();
}

describe("ReaderLibrary", () => {
  const page = pageCoreForEachTest(() => ({
    list_reader_documents: ok([]),
    read_reader_document: ok(opened("story", ["Chapter One\n\nIt was a dark night.", "Chapter Two\n\nMorning came."])),
    list_tts_voice_presets: ok([preset("ana", { label: "Ana" }), preset("bo", { label: "Bo" })]),
    get_reader_audio_cache_status: ok({ total_count: 0, ready_count: 0, missing_count: 0, cache_bytes: 0 }),
    tts_stop: ok(),
  }));

  it("skips and reads sections, gives one its own voice, and remembers both", async () => {
    await openStory("Chapter One");
    fireEvent.click(screen.getByRole("button", { name: "Sections" }));
    const dialog = () => screen.getByRole("dialog", { name: "Sections" });
    expect(within(dialog()).getByText("2 of 2 selected")).toBeTruthy();
    expect(within(dialog()).getByRole("button", { name: "Read all" }).hasAttribute("disabled")).toBe(true);
    expect(within(dialog()).getByRole("button", { name: "Reset voices" }).hasAttribute("disabled")).toBe(true);
    const rows = () => within(dialog()).getAllByRole("listitem");
    expect(within(rows()[0]).getByText("Use document voice:")).toBeTruthy();
    expect(within(rows()[0]).getByText("Ana")).toBeTruthy();

    fireEvent.click(within(rows()[1]).getByRole("switch", { name: "Skip this section" }));
    await pause();
    expect(within(dialog()).getByText("1 of 2 selected")).toBeTruthy();
    expect(within(rows()[1]).getByRole("switch", { name: "Read this section" })).toBeTruthy();
    expect(rows()[1].querySelector<HTMLButtonElement>(".voice-picker__trigger")!.disabled).toBe(true);
    expect(screen.getByText("Skipped")).toBeTruthy();
    expect(document.querySelector('[data-unit-id="s1-p1-c0"]')).toBeNull();
    expect(lastUnits(page.calls("get_reader_audio_cache_status"))).toEqual(["s0-p0-c0:ana", "s0-p1-c0:ana"]);

    fireEvent.click(rows()[0].querySelector(".voice-picker__trigger")!);
    fireEvent.click(within(screen.getByRole("listbox")).getByRole("option", { name: /^Bo/ }));
    await pause();
    expect(lastUnits(page.calls("get_reader_audio_cache_status"))).toEqual(["s0-p0-c0:bo", "s0-p1-c0:bo"]);
    expect(storedState()).toMatchObject({
      sectionVoices: { 0: "bo" },
      sectionDisabled: { 1: true },
      selectedPresetId: "ana",
    });

    fireEvent.click(within(dialog()).getByRole("button", { name: "Reset voices" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Skip all" }));
    await pause();
    expect(within(dialog()).getByText("0 of 2 selected")).toBeTruthy();
    expect(within(dialog()).getByRole("button", { name: "Skip all" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("Nothing to read")).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Read all" }));
    await pause();
    expect(storedState()).toMatchObject({ sectionVoices: {}, sectionDisabled: {} });
  });

  it("drops a section voice whose preset is gone when the document opens again", async () => {
    localStorage.setItem(STATE_KEY, JSON.stringify({ story: { sectionVoices: { 0: "gone", 1: "bo" }, updatedAt: 1 } }));
    await openStory("Chapter One");
    expect(lastUnits(page.calls("get_reader_audio_cache_status"))).toEqual([
      "s0-p0-c0:ana",
      "s0-p1-c0:ana",
      "s1-p0-c0:bo",
      "s1-p1-c0:bo",
    ]);
    expect(storedState().sectionVoices).toEqual({ 1: "bo" });
  });

  it("goes to a section from its title, and Escape closes sections, then transform, then the viewer", async () => {
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.getAttribute("data-section-index") ?? "");
    };
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    try {
      await openStory("Chapter One");
      fireEvent.click(screen.getByRole("button", { name: "Sections" }));
      fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Chapter Two" }));
      await pause(20);
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(scrolled).toContain("1");
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy section" })));
      expect(writeText).toHaveBeenCalledWith("Chapter Two\n\nMorning came.");

      // The two toggles close each other.
      fireEvent.click(screen.getByRole("button", { name: "Sections" }));
      fireEvent.click(screen.getByRole("button", { name: "Transform" }));
      expect(screen.getByRole("dialog").getAttribute("aria-label")).toBe("Transform");
      expect(screen.getByRole("button", { name: "Transform" }).getAttribute("aria-pressed")).toBe("true");
      expect(screen.getByRole("button", { name: "Sections" }).getAttribute("aria-pressed")).toBe("false");
      fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(screen.getByRole("heading", { name: "Chapter One" })).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Sections" }));
      escape();
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(screen.getByRole("heading", { name: "Chapter One" })).toBeTruthy();
      escape();
      expect(screen.getByRole("list", { name: "Reader library" })).toBeTruthy();
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });

  it("transforms the document text, listens to the result with the document voice, and shows failures", async () => {
    let finish: (answer: Answer) => void = () => {};
    page.core.table.reader_transform_text = () => new Promise<Answer>((resolve) => (finish = resolve)) as never;
    await openStory("Chapter One");
    fireEvent.click(screen.getByRole("button", { name: "Transform" }));
    const dialog = within(screen.getByRole("dialog", { name: "Transform" }));
    fireEvent.click(dialog.getByRole("button", { name: "Summarize" }));
    await pause();
    expect(page.calls("reader_transform_text")).toEqual([
      { text: "Chapter One\n\nIt was a dark night.\n\nChapter Two\n\nMorning came.", task: "summarize" },
    ]);
    for (const name of ["Summarize", "Clean up", "Make notes", "Action items"])
      expect(dialog.getByRole("button", { name }).hasAttribute("disabled")).toBe(true);
    expect(dialog.getByRole("button", { name: "Summarize" }).querySelector(".history-spin")).toBeTruthy();
    await act(async () => finish(ok("  A night, then morning.\n")));
    const result = within(dialog.getByRole("region", { name: "Summarize" }));
    expect(result.getByText("A night, then morning.")).toBeTruthy();

    page.core.table.tts_speak_reader = { status: "error", error: "" };
    fireEvent.click(result.getByRole("button", { name: "Listen" }));
    await pause();
    expect(page.calls("tts_speak_reader")).toEqual([
      {
        text: "A night, then morning.",
        locale: null,
        presetId: "ana",
        playbackRate: 1,
        trigger: "reader_document",
        rememberLastOutput: false,
      },
    ]);
    expect(screen.getByRole("alert").textContent).toBe("Reader playback failed.");

    fireEvent.click(result.getByRole("button", { name: "Clear result" }));
    expect(dialog.queryByRole("region")).toBeNull();
    fireEvent.click(dialog.getByRole("button", { name: "Action items" }));
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => finish({ status: "error", error: "" }));
    expect(screen.getByRole("alert").textContent).toBe("The AI transform failed.");
    fireEvent.click(dialog.getByRole("button", { name: "Make notes" }));
    await act(async () => finish({ status: "error", error: "No language model is set up." }));
    expect(screen.getByRole("alert").textContent).toBe("No language model is set up.");
  });

  it("offers no transform of a blank document", async () => {
    page.core.table.read_reader_document = ok(opened("story", ["   "]));
    await openStory();
    fireEvent.click(screen.getByRole("button", { name: "Transform" }));
    expect(within(screen.getByRole("dialog")).getByRole("button", { name: "Summarize" }).hasAttribute("disabled")).toBe(
      true,
    );
  });
});
