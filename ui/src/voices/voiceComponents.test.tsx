import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";
import { commandError, deleteVoicePreset, voicesForSelection } from "./voiceCommands";
import { formatPlayTime, peakBars, playLabel, playProgress, waveformBarHeight } from "./audioBars";
import { audioPeaks } from "./audioPeaks";
import { placeVoiceList } from "./voicePickerPlacement";
import { VoicePicker } from "./VoicePicker";
import { AudioRowPlayer } from "./AudioRowPlayer";
import { buildVoiceRows } from "./voiceRows";
import { defaultPresetDraft } from "./voicePresets";
import type { VoicePreset } from "./voiceTypes";

// The page decodes a row's audio with the engine's audio context, which the test's page lacks.
vi.mock("./audioPeaks", () => ({ audioPeaks: vi.fn(async () => Array(36).fill(22)) }));

const cyclic: Record<string, unknown> = {};
cyclic.self = cyclic;

describe("VoiceCatalogue", () => {
  beforeAll(() => void createTranslator());
  afterEach(cleanup);

  describe("commands", () => {
    let core: FakeCore;
    beforeEach(() => {
      core = new FakeCore();
      installWebkitBridge(core);
    });
    afterEach(removeBridge);

    it.each([
      ["an error", new Error("boom"), "boom"],
      ["a text", "Preset not found.", "Preset not found."],
      ["an error-like value", { message: "Runtime stopped." }, "Runtime stopped."],
      ["any other value, as JSON", { code: 7 }, '{"code":7}'],
      ["an empty text", "", '""'],
      ["a value JSON cannot write", cyclic, "TTS command 'delete_tts_voice_preset' failed."],
    ])("turns %s into an error", (_, reason, message) => {
      expect(commandError("delete_tts_voice_preset", reason).message).toBe(message);
    });

    it("sends the preset id and rejects with the core's sentence; voices come raw", async () => {
      core.table.delete_tts_voice_preset = { status: "error", error: "Preset p9 does not exist." };
      await expect(deleteVoicePreset("p9")).rejects.toThrow("Preset p9 does not exist.");
      expect(core.calls[0]).toEqual({ cmd: "delete_tts_voice_preset", args: { presetId: "p9" } });
      core.table.get_tts_voices_for_selection = { status: "error", error: "Unknown model." };
      await expect(voicesForSelection("kokoro", "x")).rejects.toBe("Unknown model.");
    });
  });

  describe("players", () => {
    it("keeps the wide player's bars within their range", () => {
      const wide = Array.from({ length: 64 }, (_, i) => waveformBarHeight(i));
      expect(Math.max(...wide)).toBeLessThanOrEqual(100);
      expect(Math.min(...wide)).toBeGreaterThanOrEqual(20);
    });

    const ramp = Array.from({ length: 720 }, (_, i) => (i % 2 ? -1 : 1) * (i / 719));
    it.each([
      ["silence", new Float32Array(720), Array(36).fill(22)],
      ["no samples", new Float32Array(0), Array(36).fill(22)],
      [
        "a voice that fades in",
        ramp,
        Array.from({ length: 36 }, (_, bar) => Math.round(22 + 78 * ((bar * 20 + 19) / 719))),
      ],
      [
        "one click in the middle",
        Float32Array.from({ length: 360 }, (_, i) => (i === 185 ? -0.5 : 0)),
        Array.from({ length: 36 }, (_, bar) => (bar === 18 ? 100 : 22)),
      ],
      ["fewer samples than bars", [0.25, -1], [...Array(18).fill(42), ...Array(18).fill(100)]],
    ])("draws %s as its own bars", (_, samples, bars) => expect(peakBars(samples)).toEqual(bars));

    it.each([
      [65, 200, "1:05 / 3:20", 32.5],
      [199.95, 200, "3:19 / 3:20", 100],
      [10, null, "—:—", 0],
      [0, 7.6, "0:00 / 0:08", 0],
    ])("at %d s of %s: %j, %d %%", (position, duration, label, progress) => {
      expect(playLabel(position, duration)).toBe(label);
      expect(playProgress(position, duration)).toBe(progress);
    });

    it("reads invalid times as 0:00", () => {
      expect(formatPlayTime(NaN)).toBe("0:00");
      expect(formatPlayTime(-1)).toBe("0:00");
    });

    it("asks the shell to play and to stop, showing loading meanwhile", async () => {
      let started!: () => void;
      const onPlayRequest = vi.fn(() => new Promise<void>((resolve) => (started = resolve)));
      const onStopRequest = vi.fn();
      render(
        <AudioRowPlayer
          title="Take 1"
          starred
          onPlayRequest={onPlayRequest}
          onStopRequest={onStopRequest}
          initialDuration={90}
        />,
      );
      expect(screen.getByLabelText("Starred").textContent).toBe("★");
      expect(screen.getByText("0:00 / 1:30")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Play" }));
      expect(screen.getByRole("button", { name: "Loading audio" })).toBeTruthy();
      await act(async () => started());
      fireEvent.click(screen.getByRole("button", { name: "Pause" }));
      await act(async () => {});
      expect(onStopRequest).toHaveBeenCalledTimes(1);
      expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    });
  });

  describe("row player loading its own audio", () => {
    afterEach(() => vi.restoreAllMocks());

    it("draws each row from its own audio, and level bars until it is known", async () => {
      const shapes: Record<string, number[]> = {
        "blob:take-1": Array.from({ length: 36 }, (_, i) => 22 + 2 * i),
        "blob:take-2": Array.from({ length: 36 }, (_, i) => 100 - 2 * i),
      };
      vi.mocked(audioPeaks)
        .mockClear()
        .mockImplementation(async (url) => shapes[url]);
      const heights = (row: HTMLElement) =>
        [...row.querySelectorAll<HTMLElement>(".audio-row__bar")].map((bar) => bar.style.height);
      const view = render(
        <>
          <AudioRowPlayer title="Take 1" src="blob:take-1" />
          <AudioRowPlayer title="Take 2" src="blob:take-2" />
          <AudioRowPlayer title="Take 3" onLoadRequest={async () => "blob:take-3"} />
        </>,
      );
      await act(async () => {});
      const [first, second, unplayed] = [...view.container.querySelectorAll<HTMLElement>(".audio-row")];
      expect(heights(first)).toEqual(shapes["blob:take-1"].map((h) => `${h}%`));
      expect(heights(second)).toEqual(shapes["blob:take-2"].map((h) => `${h}%`));
      expect(heights(unplayed)).toEqual(Array(36).fill(""));
      expect(vi.mocked(audioPeaks).mock.calls).toEqual([["blob:take-1"], ["blob:take-2"]]);
    });

    it("loads the address on the first press, plays it, and releases it when the player goes", async () => {
      const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
      vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
      URL.revokeObjectURL ??= () => {};
      const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
      const onLoadRequest = vi.fn(async () => "blob:take-1");
      const view = render(<AudioRowPlayer title="Take 1" onLoadRequest={onLoadRequest} />);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Play" })));
      expect(onLoadRequest).toHaveBeenCalledTimes(1);
      expect(play).toHaveBeenCalledTimes(1);
      expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
      expect(view.container.querySelector("audio")?.getAttribute("src")).toBe("blob:take-1");
      view.unmount();
      expect(revoke).toHaveBeenCalledWith("blob:take-1");
    });

    it("logs a failed automatic start and stays usable", async () => {
      vi.spyOn(HTMLMediaElement.prototype, "play").mockRejectedValue(new Error("NotAllowedError"));
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      render(<AudioRowPlayer title="Take 2" src="/audio/take-2.wav" autoPlay />);
      await act(async () => {});
      expect(errors).toHaveBeenCalledWith("Auto-play failed:", expect.any(Error));
      expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    });
  });

  describe("voice picker", () => {
    it.each([
      [
        "below with room",
        { left: 100, top: 100, bottom: 140, width: 120 },
        { width: 1000, height: 800 },
        { upwards: false, top: 140, width: 240, height: 320, scrollHeight: 272 },
      ],
      [
        "above when the bottom is short",
        { left: 100, top: 700, bottom: 740, width: 300 },
        { width: 1000, height: 800 },
        { upwards: true, top: 380, width: 300, height: 320 },
      ],
      [
        "a narrow window",
        { left: 0, top: 10, bottom: 40, width: 100 },
        { width: 190, height: 300 },
        { width: 180, left: 12, height: 248, scrollHeight: 200 },
      ],
      [
        "a short window",
        { left: 0, top: 10, bottom: 40, width: 100 },
        { width: 800, height: 150 },
        { height: 160, scrollHeight: 112 },
      ],
    ])("places the list %s", (_, trigger, viewport, expected) => {
      expect(placeVoiceList(trigger, viewport)).toMatchObject(expected);
    });

    const preset = {
      ...defaultPresetDraft(),
      id: "p1",
      label: "Narrator",
      compatible_provider_ids: [],
    } as unknown as VoicePreset;
    const rows = buildVoiceRows([{ provider_id: "kokoro", id: "kokoro-82m", label: "Kokoro" }], {
      "kokoro::kokoro-82m": [
        { id: "af_heart", label: "Heart", locale: "en-US" },
        { id: "bm_george", label: "George", locale: "en-GB" },
      ],
    });

    function renderPicker(create: (row: unknown) => Promise<string>) {
      const handlers = { onSelectPreset: vi.fn(), onSelectDefault: vi.fn(), onCreatePresetFromVoice: vi.fn(create) };
      render(<VoicePicker value={null} presets={[preset]} presetVoices={rows} ttsModels={[]} {...handlers} />);
      fireEvent.keyDown(screen.getByRole("button", { name: /Default voice/ }), { key: "ArrowDown" });
      return handlers;
    }

    it("filters by search text and says when nothing matches", () => {
      renderPicker(async () => "new");
      const search = screen.getByRole("textbox", { name: "Search voices" });
      fireEvent.change(search, { target: { value: "british" } });
      expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
        expect.stringContaining("Kokoro · George"),
      ]);
      fireEvent.change(search, { target: { value: "zzz" } });
      expect(screen.getByText("No voices found.")).toBeTruthy();
    });

    it("makes a preset from a listed voice, then selects it and closes", async () => {
      const handlers = renderPicker(async () => "p-new");
      await act(async () => fireEvent.click(screen.getByRole("option", { name: /Heart/ })));
      expect(handlers.onCreatePresetFromVoice).toHaveBeenCalledWith(rows[0]);
      expect(handlers.onSelectPreset).toHaveBeenCalledWith("p-new");
      expect(screen.queryByRole("listbox")).toBeNull();
    });

    it("shows a failed save under the list until the search changes", async () => {
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      renderPicker(async () => {
        throw new Error("disk full");
      });
      await act(async () => fireEvent.click(screen.getByRole("option", { name: /George/ })));
      expect(screen.getByRole("alert").textContent).toBe("Could not save that voice. Try again.");
      expect(errors).toHaveBeenCalledWith("Failed to create Reader voice preset:", expect.any(Error));
      fireEvent.change(screen.getByRole("textbox", { name: "Search voices" }), { target: { value: "g" } });
      expect(screen.queryByRole("alert")).toBeNull();
      errors.mockRestore();
    });

    it("closes on Escape and gives focus back to the trigger", () => {
      renderPicker(async () => "x");
      fireEvent.keyDown(document, { key: "Escape" });
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(document.activeElement?.getAttribute("aria-haspopup")).toBe("listbox");
    });
  });
});
