import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { StoryAudioItem, StoryRenderJobSummary } from "../../bindings/types";
import { ok, refused } from "../../settings/settingsTestKit";
import { emitShellEvent, type AnswerTable } from "../../testing/fakeBridge";
import { listenPageHooks, mountListen, settle } from "../listenTestKit";
import {
  clipBoxes,
  jobPercent,
  linesLabel,
  rateLabel,
  resizeClip,
  saveRates,
  sortItems,
  swipeStep,
  dayGroups,
  type Clip,
} from "./generatedAudio";
import { StoryAudioHistoryAppSection } from "./GeneratedAudioSection";

const DAY = 86_400_000;
const NOW = Date.now();

function item(id: string, fields: Partial<StoryAudioItem> = {}): StoryAudioItem {
  return {
    id,
    kind: "story",
    project_id: "p",
    title: `Story ${id}`,
    script_text: "Narrator: Hello.",
    line_instructions: [],
    output_path: `/data/story/${id}.wav`,
    clips_path: null,
    created_at_ms: NOW,
    duration_ms: 65_000,
    line_count: 3,
    cast_count: 2,
    generation_time_ms: 0,
    sample_rate_hz: 24000,
    expression_tags_used: false,
    inline_prompt_used: false,
    audio_effect: "clean",
    sound_mode: null,
    source_model_id: null,
    starred: false,
    ...fields,
  } as StoryAudioItem;
}

const job = (fields: Partial<StoryRenderJobSummary>): StoryRenderJobSummary =>
  ({
    render_id: "r",
    title: "Tale",
    status: "rendering",
    created_at_ms: NOW,
    queued_at_ms: NOW,
    started_at_ms: NOW,
    current_line: 0,
    total_lines: 0,
    speaker: null,
    error: null,
    queue_position: null,
    ...fields,
  }) as StoryRenderJobSummary;

const t = (_: string, options: Record<string, unknown>) =>
  String(options.defaultValue).replace(/\{\{(\w+)\}\}/g, (_m, name: string) => String(options[name]));

describe("GeneratedAudio", () => {
  listenPageHooks();

  it("lists a starred item from last week before today's, in its own day group", () => {
    const ordered = sortItems([item("today"), item("old", { starred: true, created_at_ms: NOW - 7 * DAY })]);
    expect(ordered.map((i) => i.id)).toEqual(["old", "today"]);
    const groups = dayGroups(ordered, "en-US", NOW, t);
    expect(groups.map((g) => g.items.map((i) => i.id))).toEqual([["old"], ["today"]]);
    expect(groups[1].label).toBe("Today");
    expect(groups[0].label).toMatch(/\d{4}/);
  });

  it.each([
    [{ status: "rendering", current_line: 1, total_lines: 40 }, 8],
    [{ status: "rendering", current_line: 20, total_lines: 40 }, 45],
    [{ status: "assembling", current_line: 40, total_lines: 40 }, 92],
    [{ status: "cancelled", current_line: 30, total_lines: 40 }, 68],
    [{ status: "queued", current_line: 0, total_lines: 40 }, 8],
    [{ status: "completed", current_line: 0, total_lines: 0 }, 100],
    [{ status: "failed", current_line: 0, total_lines: 0 }, 8],
  ] as const)("a job %j shows %d %%", (fields, percent) => {
    expect(jobPercent(fields)).toBe(percent);
  });

  it("offers the item's own rate first, then the usual ones without repeats", () => {
    expect(saveRates(22050).map(rateLabel)).toEqual(["22.1 kHz", "16 kHz", "24 kHz", "44.1 kHz", "48 kHz"]);
    expect(saveRates(0).map(rateLabel)).toEqual(["24 kHz", "16 kHz", "44.1 kHz", "48 kHz"]);
    expect(rateLabel(800)).toBe("800 Hz");
  });

  it.each([
    [1, "1 line"],
    [3, "3 lines"],
    [0, "Audio file"],
  ])("a line count of %d reads %s", (count, text) => {
    expect(linesLabel({ line_count: count }, t)).toBe(text);
  });

  it("keeps a shortened clip at 250 ms and every box at least 3 %", () => {
    const clip: Clip = { id: "c", line_number: 1, speaker: "A", offset_ms: 0, duration_ms: 100, waveform_peaks: [] };
    expect(resizeClip(resizeClip(clip, -100), -100).duration_ms).toBe(250);
    const boxes = clipBoxes([clip, { ...clip, id: "d", offset_ms: 5000, duration_ms: 5000 }], 10_000, 0);
    expect(boxes).toEqual([
      { left: 0, width: 3 },
      { left: 50, width: 50 },
    ]);
  });

  it.each([
    [-64, 10, 1],
    [64, 10, -1],
    [-63, 0, 0],
    [-70, 60, 0],
  ])("a swipe of %d by %d steps %d", (dx, dy, step) => {
    expect(swipeStep(dx, dy)).toBe(step);
  });

  const open = (table: AnswerTable = {}) =>
    mountListen(<StoryAudioHistoryAppSection />, {
      table: { list_story_audio: ok([]), list_story_render_jobs: ok([]), ...table },
    });

  it("says there is nothing yet, and shows the queue from its event", async () => {
    await open({ list_story_audio: ok([item("s", { kind: "sound" })]) });
    expect(screen.getByText("No generated audio yet")).toBeTruthy();
    act(() =>
      emitShellEvent("story-render-queue-updated", [
        job({ render_id: "a", status: "queued", queue_position: 2 }),
        job({ render_id: "b", current_line: 20, total_lines: 40, speaker: "Hero" }),
      ]),
    );
    await settle();
    const cards = [...document.querySelectorAll(".story-job")];
    // Both are active; a queue position comes before none.
    expect(cards.map((c) => c.getAttribute("data-job"))).toEqual(["a", "b"]);
    expect(cards[1].textContent).toContain("Generating line 20 of 40");
    expect(cards[1].textContent).toContain("Hero");
    expect(cards[0].textContent).toContain("Queued at position 2");
  });

  it("cancels a job at once and says so", async () => {
    const { calls } = await open({
      list_story_render_jobs: ok([job({ render_id: "a", current_line: 30, total_lines: 40 })]),
      cancel_story_render: ok(),
    });
    fireEvent.click(screen.getByRole("button", { name: "Cancel story render" }));
    await settle();
    expect(calls("cancel_story_render")).toEqual([{ renderId: "a" }]);
    expect(document.querySelector(".story-job")!.getAttribute("data-status")).toBe("cancelled");
    expect(document.querySelector(".story-job")!.textContent).toContain("68%");
    expect(await screen.findByText("Story render cancelled.")).toBeTruthy();
  });

  it("deleting the selected item selects the first remaining one", async () => {
    const { calls } = await open({
      list_story_audio: ok([item("a"), item("b", { created_at_ms: NOW - 1000 })]),
      delete_story_audio: ok(),
    });
    fireEvent.click(document.querySelector('[data-item="b"] .story-row') ?? document.querySelector('[data-item="b"]')!);
    expect(screen.getByRole("button", { name: "Rename story audio: Story b" })).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Timeline" }));
    const row = document.querySelector('[data-item="b"]') as HTMLElement;
    fireEvent.click(row.querySelector("button:last-child")!);
    fireEvent.click([...row.querySelectorAll("button")].find((b) => b.textContent === "Delete story audio")!);
    await settle();
    expect(calls("delete_story_audio")).toEqual([{ id: "b" }]);
    fireEvent.click(screen.getByRole("radio", { name: "Player" }));
    expect(screen.getByRole("button", { name: "Rename story audio: Story a" })).toBeTruthy();
  });

  it("saves a processed copy with the chosen speed, rate and effect and selects it", async () => {
    const { calls } = await open({
      list_story_audio: ok([item("a", { sample_rate_hz: 22050 })]),
      create_processed_story_audio: ok(item("copy", { title: "Story a (processed)" })),
    });
    fireEvent.click(screen.getByRole("radio", { name: "Player" }));
    fireEvent.change(screen.getByLabelText("Speed"), { target: { value: "1.5" } });
    fireEvent.change(screen.getByLabelText("Effect"), { target: { value: "radio" } });
    fireEvent.change(screen.getByLabelText("Save as"), { target: { value: "48000" } });
    fireEvent.click(screen.getByRole("button", { name: "Save processed copy" }));
    await settle();
    expect(calls("create_processed_story_audio")).toEqual([
      { request: { id: "a", playback_rate: 1.5, sample_rate_hz: 48000, audio_effect: "radio" } },
    ]);
    expect(screen.getByRole("button", { name: "Rename story audio: Story a (processed)" })).toBeTruthy();
  });

  it("shows the fixed sentence when the library cannot load", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await open({ list_story_audio: refused("Command list_story_audio not found") });
    expect(await screen.findByText("Could not load generated story audio.")).toBeTruthy();
  });

  it("reads the clip record in offset order and selects and nudges clips in the view", async () => {
    const record = {
      clips: [
        { id: "c2", line_number: 2, speaker: "Hero", offset_ms: 4000, duration_ms: 2000, waveform_peaks: [0.9, 0.1] },
        { id: "c1", line_number: 1, speaker: "Narrator", offset_ms: 0, duration_ms: 100, waveform_peaks: [] },
      ],
    };
    const bytes = [...new TextEncoder().encode(JSON.stringify(record))];
    await open({
      list_story_audio: ok([item("a", { clips_path: "/data/story/a.clips.json", duration_ms: 10_000 })]),
      "plugin:fs|read_file": ok(bytes),
    });
    fireEvent.click(screen.getByRole("radio", { name: "Player" }));
    await settle();
    const options = () => [...screen.getByRole("listbox").querySelectorAll("[role=option]")] as HTMLElement[];
    expect(options().map((o) => o.textContent)).toEqual(["Narrator 1", "Hero 2"]);
    expect(options()[0].style.width).toBe("3%");
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "ArrowRight" });
    expect(options()[1].getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Nudge later" }));
    expect(options()[1].style.left).toBe("41%");
  });

  it("says the clip timeline is unavailable when its record cannot be read", async () => {
    await open({
      list_story_audio: ok([item("a", { clips_path: "/elsewhere/a.json" })]),
      "plugin:fs|read_file": refused("Path is outside the allowed folders"),
    });
    fireEvent.click(screen.getByRole("radio", { name: "Player" }));
    await settle();
    expect(screen.getByText("Clip timeline unavailable.")).toBeTruthy();
  });
});
