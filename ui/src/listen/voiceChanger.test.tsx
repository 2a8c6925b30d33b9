import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ok, refused } from "../settings/settingsTestKit";
import type { AnswerTable } from "../testing/fakeBridge";
import { listenPageHooks, model, mountListen, profile, settle, type ListenSetup } from "./listenTestKit";
import { ListenVoiceChangerSection, readChangerChoice, VOICE_CHANGER_DRAFT_KEY } from "./VoiceChangerSection";

const openvoice = model("openvoice", "openvoice", { label: "OpenVoice" });
const turbo = model("chatterbox", "chatterbox-turbo", { label: "Chatterbox Turbo" });
const me = profile("me", { label: "Me" });
const result = { output_path: "/data/out/converted.wav", source_path: "/home/me/in.wav", target_profile_label: "Me" };

describe("VoiceChanger", () => {
  listenPageHooks();
  URL.createObjectURL = vi.fn(() => "blob:converted");
  URL.revokeObjectURL = vi.fn();

  const open = (setup: ListenSetup = {}, table: AnswerTable = {}) =>
    mountListen(<ListenVoiceChangerSection />, {
      models: [openvoice, turbo, model("speech_runtime", "kokoro")],
      profiles: [me],
      ...setup,
      table: {
        "plugin:dialog|open": ok("/home/me/in.wav"),
        "plugin:fs|read_file": ok([82, 73, 70, 70]),
        convert_voice_sample: ok(result),
        ...table,
      },
    });

  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
  const status = () => screen.queryByRole("status")?.textContent ?? null;

  it("with only an OpenVoice not installed has no model, disables Convert and Record Mic and offers the download", async () => {
    const { calls } = await open(
      { models: [model("openvoice", "openvoice", { label: "OpenVoice", installed: false, downloadable: true })] },
      { download_tts_pack: ok() },
    );
    expect(screen.getByText("No model selected")).toBeTruthy();
    expect(button("Convert").disabled).toBe(true);
    expect(button("Record Mic").disabled).toBe(true);
    fireEvent.click(button("Models"));
    const hub = screen.getByRole("dialog", { name: "Voice Changer Model Hub" });
    fireEvent.click(within(hub).getByRole("button", { name: "Download OpenVoice for Voice Changer" }));
    await settle();
    expect(calls("download_tts_pack")).toEqual([{ packId: "openvoice" }]);
    expect(status()).toBe("Starting OpenVoice download.");
  });

  it("converts a chosen WAV with the target and blend, then plays the output", async () => {
    const { calls } = await open();
    fireEvent.click(button("Choose WAV"));
    await settle();
    expect(calls("plugin:dialog|open")[0]).toEqual({
      options: { multiple: false, directory: false, filters: [{ name: "WAV audio", extensions: ["wav"] }] },
    });
    expect(screen.getByText("Source ready - in.wav")).toBeTruthy();
    fireEvent.click(button("Convert"));
    await settle();
    expect(calls("convert_voice_sample")).toEqual([
      { sourcePath: "/home/me/in.wav", profileId: "me", tau: 0.3, providerId: "openvoice", modelId: "openvoice" },
    ]);
    expect(calls("plugin:fs|read_file")).toEqual([{ path: "/data/out/converted.wav" }]);
    expect(status()).toBe("Converted with Me.");
    expect(screen.getByText("converted.wav")).toBeTruthy();
    expect(screen.getByText("Voice Changer output")).toBeTruthy();
  });

  it("shows the core's refusal and keeps the source, target and blend", async () => {
    await open({}, { convert_voice_sample: refused("Source audio is silent.") });
    fireEvent.click(button("Choose WAV"));
    await settle();
    fireEvent.click(button("Convert"));
    await settle();
    expect(status()).toBe("Source audio is silent.");
    expect(screen.getByText("Source ready - in.wav")).toBeTruthy();
    expect(button("Convert").disabled).toBe(false);
  });

  it("names the wait of a 12 s conversion at 2, 6 and 15 s", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let release!: () => void;
    try {
      await open(
        {},
        { convert_voice_sample: () => new Promise((resolve) => (release = () => resolve(ok(result)))) as never },
      );
      fireEvent.click(button("Choose WAV"));
      await settle();
      fireEvent.click(button("Convert"));
      await settle();
      const waitLine = () => document.querySelector(".changer-status__wait")?.textContent;
      const at = async (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
      await at(2000);
      expect(waitLine()).toBe("Loading OpenVoice; the voice converter is warming up.");
      await at(4000);
      expect(waitLine()).toBe("Extracting tone color from your source and target profile.");
      await at(9000);
      expect(waitLine()).toBe("Mapping your delivery into the selected voice.");
      expect(screen.getByText("15s")).toBeTruthy();
      release();
      await settle();
      expect(waitLine()).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });

  it("R starts capture on the focused panel but not while typing in a field", async () => {
    const { calls } = await open({}, { convo_start_audio_capture: ok({}) });
    const panel = screen.getByRole("region", { name: "Voice Changer controls" });
    fireEvent.keyDown(screen.getByRole("combobox"), { key: "r" });
    expect(calls("convo_start_audio_capture")).toEqual([]);
    fireEvent.keyDown(panel, { key: "r", ctrlKey: true });
    expect(calls("convo_start_audio_capture")).toEqual([]);
    fireEvent.keyDown(panel, { key: "r" });
    await settle();
    expect(calls("convo_start_audio_capture")).toHaveLength(1);
    expect(button("Stop & Convert")).toBeTruthy();
  });

  it("records a take and converts its bytes; an empty take says so", async () => {
    const { calls, core } = await open(
      {},
      {
        convo_start_audio_capture: ok({}),
        convo_stop_audio_capture: ok([1, 2, 3]),
        convert_voice_recording: ok(result),
      },
    );
    fireEvent.click(button("Record Mic"));
    await settle();
    expect(status()).toBe("Listening. Tap stop when you are done speaking.");
    fireEvent.click(button("Stop & Convert"));
    await settle();
    expect(calls("convert_voice_recording")).toEqual([
      { wavBytes: [1, 2, 3], profileId: "me", tau: 0.3, providerId: "openvoice", modelId: "openvoice" },
    ]);
    expect(status()).toBe("Converted with Me.");

    core.table.convo_stop_audio_capture = ok([]);
    fireEvent.click(button("Record Mic"));
    await settle();
    fireEvent.click(button("Stop & Convert"));
    await settle();
    expect(status()).toBe("No microphone audio was captured.");
  });

  it("replaces a target that stops being ready by the first ready profile, or none", async () => {
    const other = profile("other", { label: "Other" });
    const { core } = await open({ profiles: [me, other] });
    const select = () => screen.getByRole("combobox") as HTMLSelectElement;
    expect(select().value).toBe("me");
    core.table.list_tts_voice_profiles = ok([{ ...me, ready: false }, other]);
    await act(async () => window.dispatchEvent(new Event("focus")));
    await settle();
    expect(select().value).toBe("other");
    core.table.list_tts_voice_profiles = ok([{ ...me, ready: false }]);
    await act(async () => window.dispatchEvent(new Event("focus")));
    await settle();
    expect(select().disabled).toBe(true);
    expect(screen.getByRole("option", { name: "No ready profiles" })).toBeTruthy();
  });

  it("keeps a stored usable choice and clears it once no model is usable", async () => {
    localStorage.setItem(
      VOICE_CHANGER_DRAFT_KEY,
      JSON.stringify({ providerId: "chatterbox", modelId: "chatterbox-turbo" }),
    );
    await open();
    expect(screen.getByLabelText("Selected Voice Changer model: Chatterbox Turbo")).toBeTruthy();
    const { unmountAll } = await import("../settings/settingsTestKit");
    unmountAll();
    await open({ models: [model("speech_runtime", "kokoro")] });
    expect(localStorage.getItem(VOICE_CHANGER_DRAFT_KEY)).toBeNull();
    expect(readChangerChoice()).toEqual({ providerId: "", modelId: "" });
  });
});
