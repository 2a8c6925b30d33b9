import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bindings/types";
import type { AnswerTable } from "../../testing/fakeBridge";
import { settingsStore } from "../../stores/useSettings";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "../settingsTestKit";
import { parseFillerWords } from "./fillerWords";
import { RecordingDevicesSettingsSection } from "./RecordingDevicesSettingsSection";

const microphones = ok([
  { index: "0", name: "default", is_default: true },
  { index: "1", name: "USB Mic", is_default: false },
]);

const WRITES = [
  "set_selected_microphone",
  "set_clamshell_microphone",
  "change_overlay_position_setting",
  "change_recording_overlay_style_setting",
  "change_custom_filler_words_setting",
  "change_tts_enabled_setting",
  "change_audio_feedback_setting",
  "change_sound_theme_setting",
];

function section(settings: Partial<AppSettings>, table: AnswerTable = {}) {
  return mountWith(settings, <RecordingDevicesSettingsSection />, {
    get_available_microphones: microphones,
    get_available_output_devices: ok([{ index: "0", name: "Speakers", is_default: true }]),
    is_laptop: ok(false),
    ...Object.fromEntries(WRITES.map((w) => [w, ok()])),
    ...table,
  });
}

const dropdown = (name: RegExp) => screen.getByRole("button", { name });

describe("RecordingDevicesSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it("shows the stored default device as Default and sends default when it is chosen", async () => {
    const { calls } = await section({ selected_microphone: "default" });
    expect(dropdown(/^Microphone/).getAttribute("aria-label")).toBe("Microphone: Default");
    fireEvent.click(dropdown(/^Microphone/));
    fireEvent.click(screen.getByRole("option", { name: "USB Mic" }));
    await flush();
    fireEvent.click(dropdown(/^Microphone/));
    fireEvent.click(screen.getByRole("option", { name: "Default" }));
    await flush();
    expect(calls("set_selected_microphone")).toEqual([{ deviceName: "USB Mic" }, { deviceName: "default" }]);
  });

  it.each([
    ["a laptop", ok(true), true],
    ["a desktop", ok(false), false],
    ["an unanswered question", refused("Command is_laptop not found"), false],
  ])("shows the clamshell row on %s: %s", async (_, answer, shown) => {
    await section({}, { is_laptop: answer });
    expect(screen.queryByText("Clamshell Microphone") !== null).toBe(shown);
  });

  it.each([
    [false, false, true],
    [true, false, false],
    [false, true, false],
  ])("feedback %s and speech output %s: output row disabled %s", async (feedback, speech, disabled) => {
    await section({ audio_feedback: feedback, tts_enabled: speech, selected_output_device: "Speakers" });
    expect(dropdown(/^Output Device/)).toHaveProperty("disabled", disabled);
  });

  it("enables the output row once speech output is turned on", async () => {
    await section({ audio_feedback: false, tts_enabled: false });
    await settingsStore().updateSetting("tts_enabled", true);
    await flush();
    expect(dropdown(/^Output Device/)).toHaveProperty("disabled", false);
  });

  describe("filler words", () => {
    it.each([
      ["um, uh\n\nlike,", ["um", "uh", "like"]],
      ["  ,\n , ,\n", null],
      ["", null],
    ])("%j is saved as %j", (text, words) => expect(parseFillerWords(text)).toEqual(words));

    it("saves the typed list and writes null for the defaults", async () => {
      const { calls } = await section({ custom_filler_words: ["er"] });
      const area = screen.getByRole("textbox", { name: "Custom filler words" }) as HTMLTextAreaElement;
      expect(area.value).toBe("er");
      fireEvent.change(area, { target: { value: "um, uh\n\nlike," } });
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      await flush();
      expect(area.value).toBe("um\nuh\nlike");
      fireEvent.click(screen.getByRole("button", { name: "Use defaults" }));
      await flush();
      expect(calls("change_custom_filler_words_setting")).toEqual([{ words: ["um", "uh", "like"] }, { words: null }]);
    });
  });

  it("hides the style cards for no overlay and keeps the stored style", async () => {
    const { calls } = await section({ overlay_position: "bottom", recording_overlay_style: "minimal" });
    expect(screen.getByText("Overlay Style")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^None/ }));
    await flush();
    expect(screen.queryByText("Overlay Style")).toBeNull();
    expect(calls("change_overlay_position_setting")).toEqual([{ position: "none" }]);
    expect(calls("change_recording_overlay_style_setting")).toEqual([]);
    expect(settingsStore().getSetting("recording_overlay_style")).toBe("minimal");
  });

  describe("sound theme", () => {
    it.each([
      [{ start: true, stop: false }, ["Marimba", "Pop"]],
      [{ start: true, stop: true }, ["Marimba", "Pop", "Custom"]],
    ])("custom sounds %j offer %j", async (sounds, names) => {
      await section({ sound_theme: "custom" }, { check_custom_sounds: ok(sounds) });
      await settingsStore().checkCustomSounds();
      await flush();
      fireEvent.click(dropdown(/^Sound theme/));
      const list = screen.getByRole("listbox");
      expect(
        within(list)
          .getAllByRole("option")
          .map((o) => o.textContent),
      ).toEqual(names);
      expect(
        within(list)
          .queryAllByRole("option", { selected: true })
          .map((o) => o.textContent),
      ).toEqual(names.includes("Custom") ? ["Custom"] : []);
    });

    it("plays the stop sound only after the start sound has finished", async () => {
      const start = deferred();
      const { core, calls } = await section({}, { play_test_sound: start.row });
      fireEvent.click(screen.getByRole("button", { name: "Preview sound theme (plays start then stop)" }));
      await flush();
      expect(calls("play_test_sound")).toEqual([{ soundType: "start" }]);
      core.table.play_test_sound = ok();
      start.release(ok());
      await flush();
      expect(calls("play_test_sound")).toEqual([{ soundType: "start" }, { soundType: "stop" }]);
    });
  });
});
