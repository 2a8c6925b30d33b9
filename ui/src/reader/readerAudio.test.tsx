import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { pageCoreForEachTest } from "../testing/pageCore";
import { STATE_KEY } from "./readerLibrary";
import { ReaderSection } from "./ReaderSection";
import { ok, opened, pause, voicePreset as preset, playableAudio } from "./readerTestKit";
import { LAST_VOICE_KEY, resolvePreset } from "./readerVoices";

const overview = JSON.stringify({
  tts: {
    models: [
      {
        provider_id: "system_builtin",
        id: "system-default",
        label: "System Voices",
        runnable: true,
        downloadable: false,
      },
      {
        provider_id: "local_sidecar_api",
        id: "kokoro",
        label: "Kokoro",
        runnable: true,
        downloadable: true,
        installed: true,
      },
      {
        provider_id: "local_sidecar_api",
        id: "missing",
        label: "Missing",
        runnable: true,
        downloadable: true,
        installed: false,
      },
    ],
  },
});

async function openStory() {
  render(<ReaderSection />);
  window.dispatchEvent(new CustomEvent("reader-document-drop", { detail: "/docs/story.txt" }));
  await pause();
  await pause();
}

describe("ReaderLibrary", () => {
  pageCoreForEachTest(() => ({}));

  const presets = [preset("a"), preset("b"), preset("c")];
  it.each([
    ["b", "c", "a", "b"],
    ["gone", "c", "a", "c"],
    [null, "gone", "a", "a"],
    [undefined, null, "gone", "a"],
    [null, null, null, "a"],
  ])("resolves candidate %j, last voice %j, app preset %j to %j", (candidate, last, active, chosen) => {
    expect(resolvePreset(candidate, presets, last, active)).toBe(chosen);
  });

  it("resolves to nothing without presets", () => {
    expect(resolvePreset("a", [], "a", "a")).toBeNull();
  });
});

describe("ReaderPlayback", () => {
  const page = pageCoreForEachTest(() => ({
    list_reader_documents: ok([]),
    read_reader_document: ok(opened("story", ["Chapter One\n\nIt was a dark night.", "Chapter Two\n\nMorning came."])),
    list_tts_voice_presets: ok([preset("ana", { label: "Ana" })]),
    get_model_platform_overview_json: ok(overview),
    get_tts_voices_for_selection: ({ modelId }) =>
      ok(
        modelId === "system-default"
          ? [{ id: "en-us", label: "English (America)", locale: "en-US" }]
          : [{ id: "af_bella", label: "Bella", locale: "en-US" }],
      ),
    get_reader_audio_cache_status: ok({ total_count: 2, ready_count: 0, missing_count: 2, cache_bytes: 0 }),
    tts_stop: ok(),
    ...playableAudio(),
  }));

  it("asks the voices of ready models once each and makes a preset once for a voice without one", async () => {
    let made = 0;
    page.core.table.create_tts_voice_preset = ({ input }) => ok({ ...(input as object), id: `made-${++made}` });
    await openStory();
    expect(page.calls("get_tts_voices_for_selection")).toEqual([
      { providerId: "system_builtin", modelId: "system-default" },
      { providerId: "local_sidecar_api", modelId: "kokoro" },
    ]);
    const choose = async (name: string) => {
      fireEvent.click(document.querySelector(".voice-picker__trigger")!);
      fireEvent.click(
        within(screen.getByRole("region", { name: "Preset voices" })).getByRole("option", { name: new RegExp(name) }),
      );
      await pause();
    };
    await choose("English \\(America\\)");
    await choose("Kokoro · Bella");
    const inputs = page.calls("create_tts_voice_preset").map((call) => call.input as Record<string, unknown>);
    expect(
      inputs.map((input) => [input.label, input.voice_id, input.voice_label_snapshot, input.locale_snapshot]),
    ).toEqual([
      ["English (America)", "en-us", "English (America)", "en-US"],
      ["Kokoro - Bella", "af_bella", "Bella", "en-US"],
    ]);
    expect(localStorage.getItem(LAST_VOICE_KEY)).toBe("made-2");
    // The presets are read again after each one made; a listed preset of that voice is reused.
    page.core.table.list_tts_voice_presets = ok([
      preset("ana", { label: "Ana" }),
      preset("made-1", { voice_id: "en-us", label: "English (America)" }),
    ]);
    await choose("Kokoro · Bella");
    await pause();
    await choose("English \\(America\\)");
    expect(page.calls("create_tts_voice_preset")).toHaveLength(3);
    expect(localStorage.getItem(LAST_VOICE_KEY)).toBe("made-1");
    expect(JSON.parse(localStorage.getItem(STATE_KEY)!).story.selectedPresetId).toBe("made-1");
  });

  it("reads every unit with the document voice and asks the cache status again when the rate changes while paused", async () => {
    await openStory();
    expect(page.calls("get_reader_audio_cache_status").at(-1)).toEqual({
      documentId: "story",
      units: [
        { id: "s0-p0-c0", text: "Chapter One", preset_id: "ana" },
        { id: "s0-p1-c0", text: "It was a dark night.", preset_id: "ana" },
        { id: "s1-p0-c0", text: "Chapter Two", preset_id: "ana" },
        { id: "s1-p1-c0", text: "Morning came.", preset_id: "ana" },
      ],
      playbackRate: 1,
      language: null,
    });
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await pause();
    const audio = document.querySelector("audio")!;
    Object.defineProperty(audio, "currentTime", { value: 1.2, configurable: true, writable: true });
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(screen.getByText("Part 2 of 4")).toBeTruthy();
    const asked = page.calls("get_reader_audio_cache_status").length;
    fireEvent.change(screen.getByRole("combobox", { name: "Speed" }), { target: { value: "1.5" } });
    await pause();
    expect(page.calls("get_reader_audio_cache_status").length).toBe(asked + 1);
    expect(page.calls("get_reader_audio_cache_status").at(-1)?.playbackRate).toBe(1.5);
    // Back at the start of the same unit.
    expect(screen.getByText("Part 2 of 4")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await pause();
    expect(audio.currentTime).toBe(0);
    expect(page.calls("synthesize_reader_audio_unit").at(-1)?.playbackRate).toBe(1.5);
  });

  it("shows Ready once nothing is missing, and forgets it when the language changes", async () => {
    page.core.table.get_reader_audio_cache_status = ({ language }) =>
      ok({ total_count: 4, ready_count: language ? 0 : 4, missing_count: language ? 4 : 0, cache_bytes: 10 });
    await openStory();
    expect(screen.getByRole("button", { name: "Ready" }).hasAttribute("disabled")).toBe(true);
    const select = screen.getByRole("combobox", { name: "Reader language" });
    expect(select.getAttribute("title")).toBe("Language: Auto");
    fireEvent.change(select, { target: { value: "de" } });
    await pause();
    expect(select.getAttribute("title")).toBe("Language: German");
    expect(page.calls("get_reader_audio_cache_status").at(-1)?.language).toBe("de");
    expect(screen.getByRole("button", { name: "Prepare audio" }).hasAttribute("disabled")).toBe(false);
    expect(JSON.parse(localStorage.getItem(STATE_KEY)!).story.language).toBe("de");
  });

  it("prepares the audio after stopping speech, shows a failure, and reads the status again", async () => {
    let finish: () => void = () => {};
    page.core.table.prepare_reader_audio_cache = () =>
      new Promise((resolve) => (finish = () => resolve({ status: "error", error: "" }))) as never;
    await openStory();
    const before = page.calls("get_reader_audio_cache_status").length;
    fireEvent.click(screen.getByRole("button", { name: "Prepare audio" }));
    await pause();
    expect(page.calls("tts_stop")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Preparing" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Preparing" }));
    expect(page.calls("prepare_reader_audio_cache")).toHaveLength(1);
    await act(async () => finish());
    await pause();
    expect(screen.getByRole("alert").textContent).toBe("Failed to prepare Reader audio.");
    expect(page.calls("get_reader_audio_cache_status").length).toBe(before + 1);
    expect(screen.getByRole("button", { name: "Prepare audio" })).toBeTruthy();
  });

  it.each([
    ["m4b", "Audiobook", "/out/story.m4b", null, null],
    ["wav", "WAV audio", "/out/story.wav", "disk full", "disk full"],
    ["mp3", "Audiobook", null, null, null],
  ])("exports %s with the filter %j to %j", async (format, filter, path, failure, shown) => {
    page.core.table["plugin:dialog|save"] = ok(path);
    page.core.table.export_reader_audiobook = failure ? { status: "error", error: failure } : ok({});
    await openStory();
    fireEvent.change(screen.getByRole("combobox", { name: "Export format" }), { target: { value: format } });
    expect(screen.getByRole("combobox", { name: "Export format" }).getAttribute("title")).toBe(
      `Export format: ${format.toUpperCase()}`,
    );
    fireEvent.click(screen.getByRole("button", { name: `Export ${format.toUpperCase()} audiobook` }));
    await pause();
    await pause();
    expect(page.calls("plugin:dialog|save")).toEqual([
      { options: { defaultPath: `story.${format}`, filters: [{ name: filter, extensions: [format] }] } },
    ]);
    const exported = page.calls("export_reader_audiobook");
    if (!path) {
      expect(exported).toEqual([]);
      return;
    }
    expect(exported).toEqual([
      {
        documentId: "story",
        chapters: [
          {
            title: "Chapter One",
            units: [
              { id: "s0-p0-c0", text: "Chapter One", preset_id: "ana" },
              { id: "s0-p1-c0", text: "It was a dark night.", preset_id: "ana" },
            ],
          },
          {
            title: "Chapter Two",
            units: [
              { id: "s1-p0-c0", text: "Chapter Two", preset_id: "ana" },
              { id: "s1-p1-c0", text: "Morning came.", preset_id: "ana" },
            ],
          },
        ],
        outputPath: path,
        format,
        playbackRate: 1,
        language: null,
        title: "story",
        author: null,
        coverDataUrl: null,
      },
    ]);
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(shown);
  });

  it("names the audiobook by the book's own title and the file by the document's name", async () => {
    page.core.table.read_reader_document = ok(
      opened("story", ["Chapter One\n\nIt was a dark night."], { title: "The River Walk" }),
    );
    page.core.table["plugin:dialog|save"] = ok("/out/story.m4b");
    page.core.table.export_reader_audiobook = ok({});
    await openStory();
    fireEvent.change(screen.getByRole("combobox", { name: "Export format" }), { target: { value: "m4b" } });
    fireEvent.click(screen.getByRole("button", { name: "Export M4B audiobook" }));
    await pause();
    await pause();
    expect(page.calls("plugin:dialog|save")[0]).toMatchObject({ options: { defaultPath: "story.m4b" } });
    expect(page.calls("export_reader_audiobook")).toMatchObject([
      { title: "The River Walk", outputPath: "/out/story.m4b" },
    ]);
  });
});
