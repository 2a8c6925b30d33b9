import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { emitShellEvent, type AnswerTable } from "../testing/fakeBridge";
import { dropOnWindow } from "../testing/fileDrop";
import { ok, refused } from "../settings/settingsTestKit";
import { listenPageHooks, model, mountListen, preset, profile, settle, type ListenSetup } from "./listenTestKit";
import { ListenVoiceCloningSection, readVoiceCloningDraft, VOICE_CLONING_DRAFT_KEY } from "./VoiceCloningSection";

const clone = model("chatterbox", "chatterbox", {
  label: "Chatterbox",
  capabilities: { supports_voice_cloning: true },
});
const missing = model("openvoice", "openvoice", {
  label: "OpenVoice",
  installed: false,
  downloadable: true,
  capabilities: { supports_voice_cloning: true },
});
const active = preset("a", { label: "Narrator" });

describe("VoiceCloning", () => {
  listenPageHooks();

  const open = (setup: ListenSetup = {}, table: AnswerTable = {}) =>
    mountListen(<ListenVoiceCloningSection />, {
      models: [clone, missing],
      presets: [active],
      ...setup,
      table: {
        create_tts_voice_profile: ok(
          profile("new", { label: "Me", compatible_provider_ids: ["chatterbox"], ready: false }),
        ),
        import_tts_voice_profile_sample: ok(profile("new", { label: "Me", compatible_provider_ids: ["chatterbox"] })),
        create_tts_voice_preset: ok(preset("clone")),
        ...table,
      },
    });

  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
  const status = () => screen.queryByRole("status")?.textContent ?? null;

  it("accepts an upper-case WAV and refuses an MP3, keeping the reference it had", async () => {
    await open();
    dropOnWindow("file:///home/me/Take%201.WAV");
    expect(screen.getByRole("dialog", { name: "Name This Voice" })).toBeTruthy();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    expect(screen.getByText("Reference ready - Take 1.WAV")).toBeTruthy();
    dropOnWindow("file:///home/me/song.mp3");
    expect(status()).toBe("Voice cloning currently requires a WAV reference file.");
    expect(readVoiceCloningDraft().referenceAudioPathDraft).toBe("/home/me/Take 1.WAV");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("saves a recording named without an extension as a .wav and takes it as the reference", async () => {
    const { calls } = await open(
      {},
      {
        convo_start_audio_capture: ok({ active: true }),
        convo_stop_audio_capture: ok([82, 73, 70, 70]),
        "plugin:dialog|save": ok("/home/me/take"),
        convo_save_audio_capture: (args) => ok(args.filePath),
      },
    );
    fireEvent.click(button("Record from microphone"));
    await settle();
    expect(status()).toBe("Listening… tap stop when you are done speaking.");
    expect(button("Choose audio file").disabled).toBe(true);
    fireEvent.click(button("Stop recording"));
    await settle();
    expect(calls("convo_save_audio_capture")).toEqual([{ filePath: "/home/me/take.wav", wavBytes: [82, 73, 70, 70] }]);
    expect(calls("plugin:dialog|save")[0]).toMatchObject({
      options: { defaultPath: "voice-clone-reference.wav", filters: [{ name: "WAV audio", extensions: ["wav"] }] },
    });
    expect(status()).toBe("Recording saved. Ready to generate.");
    expect(readVoiceCloningDraft().referenceAudioPathDraft).toBe("/home/me/take.wav");
  });

  it.each([
    [
      "the core's refusal",
      refused("Command convo_start_audio_capture not found"),
      "Command convo_start_audio_capture not found",
    ],
    ["a refusal without words", refused(""), "Could not start microphone recording."],
  ])("shows %s when the microphone does not start", async (_, answer, text) => {
    await open({}, { convo_start_audio_capture: answer });
    fireEvent.click(button("Record from microphone"));
    await settle();
    expect(status()).toBe(text);
    expect(button("Record from microphone")).toBeTruthy();
  });

  it("says when a take held no audio", async () => {
    await open({}, { convo_start_audio_capture: ok({}), convo_stop_audio_capture: ok([]) });
    fireEvent.click(button("Record from microphone"));
    await settle();
    fireEvent.click(button("Stop recording"));
    await settle();
    expect(status()).toBe("No microphone audio was captured.");
  });

  const ready = { referenceAudioPathDraft: "/home/me/me.wav", profileNameDraft: "Me" };
  it.each([
    ["a blank name", { ...ready, profileNameDraft: "   " }, [clone]],
    ["no reference", { ...ready, referenceAudioPathDraft: "" }, [clone]],
    ["no usable model", ready, [missing]],
  ])("keeps Generate disabled with %s", async (_, stored, models) => {
    localStorage.setItem(VOICE_CLONING_DRAFT_KEY, JSON.stringify(stored));
    await open({ models });
    expect(button("Generate").disabled).toBe(true);
  });

  it("keeps Generate disabled while recording", async () => {
    localStorage.setItem(VOICE_CLONING_DRAFT_KEY, JSON.stringify(ready));
    await open({}, { convo_start_audio_capture: ok({}) });
    expect(button("Generate").disabled).toBe(false);
    fireEvent.click(button("Record from microphone"));
    await settle();
    expect(button("Generate").disabled).toBe(true);
  });

  it("creates the profile, imports the sample, then saves a preset, leaving the active preset alone", async () => {
    localStorage.setItem(
      VOICE_CLONING_DRAFT_KEY,
      JSON.stringify({ ...ready, profileNameDraft: "  Me  ", referenceTranscriptDraft: "  Hello there  " }),
    );
    const { core } = await open();
    core.calls = [];
    fireEvent.click(button("Generate"));
    await settle(8);
    const order = core.calls
      .map((c) => c.cmd)
      .filter((c) =>
        [
          "create_tts_voice_profile",
          "import_tts_voice_profile_sample",
          "create_tts_voice_preset",
          "set_active_tts_voice_preset",
        ].includes(c),
      );
    expect(order).toEqual(["create_tts_voice_profile", "import_tts_voice_profile_sample", "create_tts_voice_preset"]);
    const args = (cmd: string) => core.calls.find((c) => c.cmd === cmd)!.args;
    expect(args("create_tts_voice_profile")).toEqual({ label: "Me", description: null, transcript: "Hello there" });
    expect(args("import_tts_voice_profile_sample")).toEqual({
      profileId: "new",
      sourcePath: "/home/me/me.wav",
      transcript: "Hello there",
    });
    expect(args("create_tts_voice_preset")).toMatchObject({
      input: { label: "Me", provider_id: "chatterbox", model_id: "chatterbox", voice_profile_id: "new" },
    });
    expect(status()).toBe('"Me" voice created and added to your library.');
    expect(readVoiceCloningDraft()).toMatchObject({
      profileNameDraft: "",
      referenceAudioPathDraft: "",
      referenceTranscriptDraft: "",
      selectedProfileId: "new",
    });
  });

  it("a failed generation keeps the name, reference and transcript", async () => {
    localStorage.setItem(VOICE_CLONING_DRAFT_KEY, JSON.stringify({ ...ready, referenceTranscriptDraft: "Hi" }));
    await open({}, { import_tts_voice_profile_sample: refused("Reference audio is shorter than 3 seconds") });
    fireEvent.click(button("Generate"));
    await settle(8);
    expect(status()).toBe("Reference audio is shorter than 3 seconds");
    expect(readVoiceCloningDraft()).toMatchObject({
      profileNameDraft: "Me",
      referenceAudioPathDraft: "/home/me/me.wav",
      referenceTranscriptDraft: "Hi",
    });
    expect(button("Generate").disabled).toBe(false);
  });

  it("turns improvement on and off and clears collected audio in two steps", async () => {
    const mine = profile("me", {
      label: "Me",
      compatible_provider_ids: ["chatterbox"],
      collected_audio_duration_secs: 12.6,
    });
    const { calls, core } = await open(
      { profiles: [mine] },
      {
        set_active_improvement_profile: (args) => ok({ ...mine, continuous_improvement_enabled: args.enabled }),
        clear_profile_collected_data: ok(mine),
      },
    );
    expect(screen.getByText("13s collected")).toBeTruthy();
    expect(screen.getByText("Off")).toBeTruthy();
    fireEvent.click(button("Use profile"));
    await settle();
    expect(calls("set_active_improvement_profile")).toEqual([{ profileId: "me", enabled: true }]);
    expect(status()).toBe('Continuous improvement is collecting qualified dictations for "Me".');

    core.table.list_tts_voice_profiles = ok([{ ...mine, continuous_improvement_enabled: true }]);
    await act(async () => window.dispatchEvent(new Event("focus")));
    await settle();
    expect(screen.getByText("On")).toBeTruthy();
    fireEvent.click(button("Turn off"));
    await settle();
    expect(calls("set_active_improvement_profile")[1]).toEqual({ profileId: "me", enabled: false });
    expect(status()).toBe("Continuous improvement is off.");

    fireEvent.click(button("Clear collected audio"));
    expect(calls("clear_profile_collected_data")).toEqual([]);
    fireEvent.click(button("Clear"));
    await settle();
    expect(calls("clear_profile_collected_data")).toEqual([{ profileId: "me" }]);
    expect(status()).toBe("Collected improvement audio was cleared.");
  });

  it("downloads a missing model from the models dialog and ignores progress of another repository", async () => {
    const { calls } = await open({}, { download_tts_pack: ok() });
    fireEvent.click(button("Models"));
    const dialog = screen.getByRole("dialog", { name: "Models" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Download OpenVoice for voice cloning" }));
    await settle();
    expect(calls("download_tts_pack")).toEqual([{ packId: "openvoice" }]);
    expect(status()).toBe("Starting OpenVoice download.");
    const before = dialog.innerHTML;
    act(() =>
      emitShellEvent("tts-hf-download-progress", {
        repo_id: "someone/unrelated",
        stage: "downloading",
        downloaded_bytes: 5,
        total_bytes: 10,
      }),
    );
    expect(dialog.innerHTML).toBe(before);
    act(() =>
      emitShellEvent("tts-hf-download-progress", { repo_id: "openvoice", stage: "failed", error: "Disk full" }),
    );
    await settle();
    expect(within(dialog).getByText("Disk full")).toBeTruthy();
  });

  it("a usable model chosen in the dialog becomes the section's model only", async () => {
    const other = model("chatterbox", "chatterbox-turbo", {
      label: "Turbo",
      capabilities: { supports_voice_cloning: true },
    });
    const { calls } = await open({ models: [clone, other] });
    expect(screen.getByLabelText("Selected clone model: Chatterbox")).toBeTruthy();
    fireEvent.click(button("Models"));
    fireEvent.click(screen.getByRole("button", { name: "Turbo" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByLabelText("Selected clone model: Turbo")).toBeTruthy();
    expect(readVoiceCloningDraft().selectedCloneModelValue).toBe("chatterbox::chatterbox-turbo");
    expect(calls("set_tts_platform_selection")).toEqual([]);
  });
});
