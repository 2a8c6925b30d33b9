import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../bindings/types";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { SettingsStore } from "./settingsStore";
import { SETTINGS_CHANGED_DELAY_MS as SETTINGS_RELOAD_DELAY_MS } from "../lib/settingsChanges";
import { settingSetters } from "../bindings/commands";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });

const preset = {
  id: "p1",
  label: "Narrator",
  provider_id: "kokoro",
  model_id: "kokoro-82m",
  voice_id: "af_heart",
  voice_profile_id: null,
  voice_label_snapshot: "Heart",
  locale_snapshot: "en-US",
  tuning: { tempo_rate: 1 },
};

function settings(overrides: Partial<AppSettings> = {}): AppSettings {
  return {
    bindings: {
      transcribe: {
        id: "transcribe",
        name: "Transcribe",
        description: "",
        default_binding: "ctrl+space",
        current_binding: "ctrl+space",
      },
    },
    app_theme: "system",
    app_language: "en",
    audio_feedback: true,
    selected_microphone: null,
    selected_output_device: "Speakers",
    global_language_sync_enabled: false,
    tts_enabled: true,
    tts_default_voice_id: "af_heart",
    selected_tts_voice_id: "af_heart",
    tts_active_preset_id: null,
    tts_voice_presets: [],
    post_process_provider_id: "openai",
    ...overrides,
  } as AppSettings;
}

// A command whose answer the test releases later.
function deferred() {
  let release!: (answer: Answer) => void;
  const answer = new Promise<Answer>((resolve) => (release = resolve));
  return { row: () => answer as unknown as Answer, release };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("SettingsStore", () => {
  let core: FakeCore;
  let store: SettingsStore;
  let errors: ReturnType<typeof vi.spyOn>;

  async function loadedStore(initial: AppSettings = settings()) {
    core.table.get_app_settings = ok(initial);
    store = new SettingsStore();
    await store.refreshSettings();
    core.calls = [];
    return store;
  }

  beforeEach(() => {
    core = new FakeCore({
      get_default_settings: ok(settings({ app_theme: "dark" })),
      check_custom_sounds: ok({ start: true, stop: false }),
    });
    installWebkitBridge(core);
    errors = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeBridge();
  });

  describe("reading", () => {
    it("fills device defaults, and keeps the old record when a read fails", async () => {
      await loadedStore();
      expect(store.getSetting("selected_microphone")).toBe("Default");
      expect(store.getSetting("clamshell_microphone")).toBe("Default");
      expect(store.getSetting("always_on_microphone")).toBe(false);
      expect(store.getSetting("selected_output_device")).toBe("Speakers");
      core.table.get_app_settings = refused("Settings file is unreadable.");
      await store.refreshSettings();
      expect(store.getSetting("app_theme")).toBe("system");
      expect(store.getSnapshot().loading).toBe(false);
      expect(errors).toHaveBeenCalledWith("Failed to load settings:", expect.any(Error));
    });

    it("initializes once for concurrent callers and reads defaults and custom sounds", async () => {
      core.table.get_app_settings = ok(settings());
      store = new SettingsStore();
      await Promise.all([store.initialize(), store.initialize()]);
      await store.initialize();
      expect(core.calls.map((c) => c.cmd).sort()).toEqual([
        "check_custom_sounds",
        "get_app_settings",
        "get_default_settings",
      ]);
      expect(store.getSnapshot().customSounds).toEqual({ start: true, stop: false });
      expect(store.getSnapshot().defaultSettings?.app_theme).toBe("dark");
    });

    it("reads the record once, 150 ms after the last of fifty change events", async () => {
      vi.useFakeTimers();
      await loadedStore();
      const stop = await store.listenForChanges();
      for (let i = 0; i < 50; i++) emitShellEvent("settings-changed");
      await vi.advanceTimersByTimeAsync(SETTINGS_RELOAD_DELAY_MS - 1);
      expect(core.calls).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(core.calls.map((c) => c.cmd)).toEqual(["get_app_settings"]);
      stop();
      emitShellEvent("settings-changed");
      await vi.advanceTimersByTimeAsync(SETTINGS_RELOAD_DELAY_MS * 2);
      expect(core.calls).toHaveLength(1);
    });

    it.each([
      [
        "devices with their own default entries",
        ok([
          { index: "0", name: "Default", is_default: true },
          { index: "default", name: "default", is_default: false },
          { index: "2", name: "USB Mic", is_default: false },
        ]),
        ["Default", "USB Mic"],
      ],
      ["a refused list", refused("No sound server."), ["Default"]],
    ])("lists one default device first: %s", async (_, answer, names) => {
      await loadedStore();
      core.table.get_available_microphones = answer;
      core.table.get_available_output_devices = answer;
      await store.refreshAudioDevices();
      await store.refreshOutputDevices();
      expect(store.getSnapshot().audioDevices.map((d) => d.name)).toEqual(names);
      expect(store.getSnapshot().outputDevices[0]).toEqual({ index: "default", name: "Default", is_default: true });
    });
  });

  describe("writing", () => {
    // Keys whose command or value differs from `change_<key>_setting(value)`.
    it.each([
      ["always_on_microphone", true, "update_microphone_mode", { alwaysOn: true }],
      ["autostart_enabled", true, "change_autostart_setting", { enabled: true }],
      ["update_checks_enabled", false, "change_update_checks_setting", { enabled: false }],
      ["enable_crash_reporting", true, "change_crash_reporting_setting", { enabled: true }],
      ["enable_usage_analytics", false, "change_usage_analytics_setting", { enabled: false }],
      ["push_to_talk", true, "change_ptt_setting", { enabled: true }],
      ["audio_ducking_enabled", true, "change_audio_ducking_setting", { enabled: true }],
      ["selected_microphone", "Default", "set_selected_microphone", { deviceName: "default" }],
      ["selected_microphone", null, "set_selected_microphone", { deviceName: "default" }],
      ["selected_microphone", "USB Mic", "set_selected_microphone", { deviceName: "USB Mic" }],
      ["clamshell_microphone", "Default", "set_clamshell_microphone", { deviceName: "default" }],
      ["selected_output_device", undefined, "set_selected_output_device", { deviceName: "default" }],
      ["recording_retention_period", "never", "update_recording_retention_period", { period: "never" }],
      ["translation_provider_id", "openai", "set_translation_provider", { providerId: "openai" }],
      ["custom_words", ["Wim"], "update_custom_words", { words: ["Wim"] }],
      ["history_limit", 10, "update_history_limit", { limit: 10 }],
      [
        "history_auto_analyze_speakers_long_recordings_enabled",
        true,
        "update_history_auto_analyze_speakers_long_recordings_enabled",
        { enabled: true },
      ],
      [
        "history_auto_analyze_speakers_min_duration_ms",
        900,
        "update_history_auto_analyze_speakers_min_duration_ms",
        { minDurationMs: 900 },
      ],
      ["screen_context_ocr_neural_model_id", undefined, "set_ocr_model_selection", { neuralModelId: null }],
      ["post_process_selected_prompt_id", "p", "set_post_process_selected_prompt", { id: "p" }],
      ["personal_dictionary", [], "update_personal_dictionary", { entries: [] }],
      ["tone_definitions", [], "update_tone_definitions", { definitions: [] }],
      ["log_level", undefined, "set_log_level", { level: "info" }],
      ["snippets", [], "update_snippets", { snippets: [] }],
      ["model_unload_timeout", "never", "set_model_unload_timeout", { timeout: "never" }],
      ["tts_default_voice_id", undefined, "change_tts_default_voice_id_setting", { voiceId: null }],
      ["markdown_export_dir", undefined, "change_markdown_export_dir_setting", { path: null }],
      ["app_theme", "dark", "change_app_theme_setting", { theme: "dark" }],
    ])("%s = %j sends %s %j", async (key, value, cmd, args) => {
      await loadedStore();
      core.table[cmd] = ok();
      await store.updateSetting(key as keyof AppSettings, value as never);
      expect(core.calls).toEqual([{ cmd, args }]);
      expect(store.getSetting(key as keyof AppSettings)).toEqual(value);
      expect(errors).not.toHaveBeenCalled();
    });

    it("writes every key with a setter by that setter, a missing value as null where it may be", async () => {
      await loadedStore();
      for (const [key, nullable] of Object.entries(settingSetters)) {
        const cmd = `change_${key}_setting`;
        core.table[cmd] = ok();
        core.calls.length = 0;
        await store.updateSetting(key as keyof AppSettings, (nullable ? undefined : "new value") as never);
        expect(
          core.calls.map((call) => call.cmd),
          key,
        ).toEqual([cmd]);
        expect(Object.values(core.calls[0].args), key).toEqual([nullable ? null : "new value"]);
      }
      expect(errors).not.toHaveBeenCalled();
    });

    it("keeps bindings and the selected model locally without a command", async () => {
      await loadedStore();
      await store.updateSetting("selected_model", "small");
      await store.updateSetting("bindings", {});
      expect(core.calls).toEqual([]);
      expect(store.getSetting("selected_model")).toBe("small");
    });

    it.each([
      ["a key without a command", "no_such_key", "No handler for setting: no_such_key"],
      ["a command the core does not know", "app_theme", "Command change_app_theme_setting not found"],
      ["a refusal", "app_font_scale", "Font scale must be between 0.8 and 1.3."],
    ])("rolls back %s and never throws", async (_, key, sentence) => {
      await loadedStore(settings({ app_font_scale: 1 } as Partial<AppSettings>));
      core.table.change_app_font_scale_setting = refused(sentence);
      const before = store.getSetting(key as keyof AppSettings);
      await expect(store.updateSetting(key as keyof AppSettings, "new" as never)).resolves.toBeUndefined();
      expect(store.getSetting(key as keyof AppSettings)).toBe(before);
      expect(store.isUpdating(key)).toBe(false);
      expect(errors).toHaveBeenCalledWith(
        "Failed to update setting:",
        key,
        expect.objectContaining({ message: sentence }),
      );
    });

    it("marks the key while its write is in flight", async () => {
      await loadedStore();
      const pending = deferred();
      core.table.change_app_theme_setting = pending.row;
      const write = store.updateSetting("app_theme", "dark");
      expect(store.isUpdating("app_theme")).toBe(true);
      expect(store.getSetting("app_theme")).toBe("dark");
      pending.release(ok());
      await write;
      expect(store.isUpdating("app_theme")).toBe(false);
    });

    it("leaves a newer value in place when an older write fails", async () => {
      await loadedStore();
      const first = deferred();
      const second = deferred();
      const answers = [first, second];
      core.table.change_app_theme_setting = () => answers.shift()!.row();
      const older = store.updateSetting("app_theme", "dark");
      const newer = store.updateSetting("app_theme", "light");
      second.release(ok());
      await newer;
      first.release(refused("Disk full."));
      await older;
      expect(store.getSetting("app_theme")).toBe("light");
    });

    it("resets a key to its default only when defaults are loaded", async () => {
      await loadedStore();
      core.table.change_app_theme_setting = ok();
      await store.resetSetting("app_theme");
      expect(core.calls).toEqual([]);
      await store.loadDefaultSettings();
      core.calls = [];
      await store.resetSetting("app_theme");
      expect(core.calls).toEqual([{ cmd: "change_app_theme_setting", args: { theme: "dark" } }]);
    });
  });

  describe("writes that rethrow", () => {
    it.each([
      ["a refusal", refused("Shortcut is taken by another program."), "Shortcut is taken by another program."],
      ["an unsuccessful answer", ok({ success: false, binding: null, error: null }), "Failed to update binding"],
    ])("a binding write rolls back and rethrows on %s", async (_, answer, sentence) => {
      await loadedStore();
      core.table.change_binding = answer;
      await expect(store.updateBinding("transcribe", "alt+space")).rejects.toThrow(sentence);
      expect(store.getSetting("bindings")!.transcribe.current_binding).toBe("ctrl+space");
      expect(store.isUpdating("binding_transcribe")).toBe(false);
      expect(core.calls).toEqual([{ cmd: "change_binding", args: { id: "transcribe", binding: "alt+space" } }]);
    });

    it("writes the voice into the active preset, or as the default voice without one", async () => {
      await loadedStore(
        settings({ tts_voice_presets: [preset], tts_active_preset_id: "missing" } as Partial<AppSettings>),
      );
      core.table.update_tts_voice_preset = ok(preset);
      await store.setVoiceSelection("  bm_george ", { label: "George", locale: "en-GB" });
      expect(core.calls[0]).toEqual({
        cmd: "update_tts_voice_preset",
        args: {
          presetId: "p1",
          input: {
            label: "Narrator",
            provider_id: "kokoro",
            model_id: "kokoro-82m",
            voice_id: "bm_george",
            voice_profile_id: null,
            voice_label_snapshot: "George",
            locale_snapshot: "en-GB",
            tuning: { tempo_rate: 1 },
          },
        },
      });
      expect(core.calls[1].cmd).toBe("get_app_settings");

      await loadedStore();
      core.table.change_tts_default_voice_id_setting = ok();
      await store.setVoiceSelection("", null);
      expect(core.calls[0]).toEqual({ cmd: "change_tts_default_voice_id_setting", args: { voiceId: null } });
    });

    it("restores the whole record when a voice selection fails", async () => {
      const initial = settings({ tts_voice_presets: [preset], tts_active_preset_id: "p1" } as Partial<AppSettings>);
      await loadedStore(initial);
      core.table.update_tts_voice_preset = refused("Preset p1 was deleted.");
      await expect(store.setVoiceSelection("bm_george", null)).rejects.toThrow("Preset p1 was deleted.");
      expect(store.getSetting("tts_default_voice_id")).toBe("af_heart");
      expect(store.getSetting("tts_voice_presets")![0].voice_id).toBe("af_heart");
      expect(errors).toHaveBeenCalledWith("Failed to update TTS voice selection:", expect.any(Error));
    });

    it("rolls the app language back and rethrows when the core refuses it", async () => {
      await loadedStore();
      core.table.change_app_language_setting = refused("Unknown language: xx.");
      await expect(store.setAppLanguageWithSync("xx")).rejects.toThrow("Unknown language: xx.");
      expect(store.getSetting("app_language")).toBe("en");
      expect(store.isUpdating("app_language")).toBe(false);
    });

    it("reports that language sync is off after an accepted app language", async () => {
      await loadedStore();
      core.table.change_app_language_setting = ok();
      const result = await store.setAppLanguageWithSync("de");
      expect(result.message).toMatch(/sync is off/);
      expect(store.getSetting("app_language")).toBe("de");
      expect(core.calls.map((c) => c.cmd)).toEqual(["change_app_language_setting"]);
    });
  });

  describe("refinement provider fields", () => {
    it("saves a base URL, clears the model and its options, then reloads", async () => {
      await loadedStore();
      store.setPostProcessModelOptions("custom", ["a"]);
      core.table.change_post_process_base_url_setting = ok();
      core.table.change_post_process_model_setting = ok();
      await store.updatePostProcessBaseUrl("custom", "http://127.0.0.1:9/v1");
      expect(core.calls).toEqual([
        {
          cmd: "change_post_process_base_url_setting",
          args: { providerId: "custom", baseUrl: "http://127.0.0.1:9/v1" },
        },
        { cmd: "change_post_process_model_setting", args: { providerId: "custom", model: "" } },
        { cmd: "get_app_settings", args: {} },
      ]);
      expect(store.getSnapshot().postProcessModelOptions.custom).toEqual([]);
    });

    it("stops after a refused base URL", async () => {
      await loadedStore();
      core.table.change_post_process_base_url_setting = refused("Not a URL.");
      await store.updatePostProcessBaseUrl("custom", "nope");
      expect(core.calls).toHaveLength(1);
      expect(errors).toHaveBeenCalledWith("Failed to persist base URL:", "Not a URL.");
    });

    it("fetches models into the options, and gives an empty list on failure", async () => {
      await loadedStore();
      core.table.fetch_post_process_models = ok(["m1", "m2"]);
      expect(await store.fetchPostProcessModels("groq")).toEqual(["m1", "m2"]);
      expect(store.getSnapshot().postProcessModelOptions.groq).toEqual(["m1", "m2"]);
      core.table.fetch_post_process_models = refused("401 Unauthorized");
      expect(await store.fetchPostProcessModels("groq")).toEqual([]);
    });

    it("puts the previous provider back when switching fails", async () => {
      await loadedStore();
      core.table.set_post_process_provider = refused("Unknown provider.");
      await store.setPostProcessProvider("nobody");
      expect(store.getSetting("post_process_provider_id")).toBe("openai");
    });
  });

  it("plays a test sound and logs a failure without throwing", async () => {
    await loadedStore();
    core.table.play_test_sound = refused("No output device.");
    await store.playTestSound("start");
    expect(core.calls).toEqual([{ cmd: "play_test_sound", args: { soundType: "start" } }]);
    expect(errors).toHaveBeenCalledWith("Failed to play test sound:", "No output device.");
    await flush();
  });
});
