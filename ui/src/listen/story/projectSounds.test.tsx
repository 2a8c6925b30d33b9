import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CreativeAudioModelDescriptor, StoryAudioItem } from "../../bindings/types";
import { ok } from "../../settings/settingsTestKit";
import type { Answer, AnswerTable } from "../../testing/fakeBridge";
import { listenPageHooks, mountListen, settle } from "../listenTestKit";
import { clampSeconds, PREVIEW_EVENT, ProjectSoundsPanel, soundDuration } from "./ProjectSoundsPanel";

const creative = (id: string, fields: Partial<CreativeAudioModelDescriptor> = {}) =>
  ({
    id,
    label: `${id} label`,
    provider: "Maker",
    provider_id: "maker",
    runnable: true,
    active: true,
    downloadable: false,
    status_label: "Ready",
    modes: [],
    ...fields,
  }) as CreativeAudioModelDescriptor;

const sound = (id: string, fields: Partial<StoryAudioItem> = {}) =>
  ({
    id,
    kind: "sound",
    title: `Sound ${id}`,
    sound_mode: "sfx",
    duration_ms: 65_000,
    output_path: `/data/${id}.wav`,
    ...fields,
  }) as StoryAudioItem;

describe("ProjectSounds", () => {
  listenPageHooks();

  const open = (table: AnswerTable = {}, sounds: StoryAudioItem[] = []) =>
    mountListen(<ProjectSoundsPanel projectId="proj" sounds={sounds} onSoundsChanged={() => {}} />, {
      table: { get_creative_audio_model_catalog: ok({ models: [creative("stable")] }), ...table },
    });
  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
  const statuses = () => [...document.querySelectorAll(".sound-job__status")].map((s) => s.textContent);

  it.each([
    ["700", "song", 600],
    ["letters", "song", 10],
    ["0", "sfx", 1],
    ["7.6", "sfx", 8],
  ] as const)("stores %s seconds for a %s as %d", (input, mode, seconds) => {
    expect(clampSeconds(input, mode)).toBe(seconds);
  });

  it.each([
    [5000, "5s"],
    [65_000, "1:05"],
  ])("shows %d ms as %s", (ms, text) => {
    expect(soundDuration(ms)).toBe(text);
  });

  it("switching to Song loads the song defaults", async () => {
    await open();
    fireEvent.click(screen.getByRole("radio", { name: "Song" }));
    expect((screen.getByLabelText("Sound title") as HTMLInputElement).value).toBe("Opening theme");
    expect((screen.getByLabelText("Seconds") as HTMLInputElement).value).toBe("90");
    expect(screen.getByLabelText("Prompt / lyrics")).toBeTruthy();
  });

  it("queues three jobs, sends one generation at a time, and cancels queued and generating jobs", async () => {
    const pending: ((answer: Answer) => void)[] = [];
    const { calls } = await open({
      generate_story_sound: () => new Promise<Answer>((resolve) => pending.push(resolve)) as never,
      cancel_story_sound_generation: ok(),
    });
    for (let i = 0; i < 3; i += 1) fireEvent.click(button("Generate Sound"));
    await settle();
    expect(calls("generate_story_sound")).toHaveLength(1);
    expect(calls("generate_story_sound")[0]).toMatchObject({
      request: {
        project_id: "proj",
        title: "Car horn outside",
        mode: "sfx",
        duration_seconds: 5,
        model_id: "stable",
        seed: null,
      },
    });
    expect(statuses()).toEqual([
      "Generating · stable label",
      "Queued · stable label",
      "Queued at position 2 · stable label",
    ]);

    const rows = () => [...document.querySelectorAll(".sound-job")] as HTMLElement[];
    fireEvent.click(rows()[2].querySelector("button")!);
    expect(rows()).toHaveLength(2);
    expect(calls("cancel_story_sound_generation")).toEqual([]);
    fireEvent.click(rows()[0].querySelector("button")!);
    expect(calls("cancel_story_sound_generation")).toHaveLength(1);
    expect(statuses()[0]).toBe("Cancelled · stable label");
    expect(rows()[0].querySelector("button")!.textContent).toBe("Dismiss");
    await act(async () => pending[0]({ status: "error", error: "Generation cancelled" }));
    await settle();
    expect(calls("generate_story_sound")).toHaveLength(2);
  });

  it("a model for sfx and ambience disables the other kinds and moves music to sfx", async () => {
    await open({ get_creative_audio_model_catalog: ok({ models: [creative("fx", { modes: ["sfx", "ambience"] })] }) });
    for (const kind of ["Music", "Song", "Composition"])
      expect((screen.getByRole("radio", { name: kind }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("radio", { name: "Music" }).title).toBe("fx label does not support this sound type.");
    expect(screen.getByRole("radio", { name: "SFX" }).getAttribute("aria-checked")).toBe("true");
  });

  it("without a runnable model asks for a download from the model hub", async () => {
    await open({
      get_creative_audio_model_catalog: ok({
        models: [
          creative("big", { runnable: false, active: false, downloadable: true, status_label: "Not installed" }),
        ],
      }),
    });
    expect(screen.getByText("Download a creative audio model")).toBeTruthy();
    expect(screen.getByText("Not installed")).toBeTruthy();
    expect(button("Generate Sound").disabled).toBe(true);
  });

  it("a preview started in one row turns another row's preview off", async () => {
    await open({ play_story_audio: () => new Promise(() => {}) as never }, [sound("a"), sound("b")]);
    const play = (id: string) => document.querySelector(`[data-sound="${id}"] button`) as HTMLButtonElement;
    fireEvent.click(play("a"));
    await settle();
    expect(play("a").getAttribute("aria-label")).toBe("Stop");
    const seen = vi.fn();
    window.addEventListener(PREVIEW_EVENT, seen);
    fireEvent.click(play("b"));
    await settle();
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toBe("b");
    expect(play("a").getAttribute("aria-label")).toBe("Play");
    expect(play("b").getAttribute("aria-label")).toBe("Stop");
    window.removeEventListener(PREVIEW_EVENT, seen);
    expect(screen.getAllByText("SFX · 1:05")).toHaveLength(2);
  });
});
