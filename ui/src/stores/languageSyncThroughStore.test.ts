import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { SettingsStore } from "./settingsStore";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });

const englishOnly = JSON.stringify({
  stt: {
    providers: [],
    models: [{ id: "small.en", provider_id: "stt_whisper", supported_languages: ["en"], locale: null }],
  },
  llm: { providers: [], models: [] },
  tts: {
    providers: [],
    models: [
      {
        id: "kokoro-82m",
        provider_id: "kokoro",
        label: "Kokoro",
        supported_languages: ["ja"],
        locale: null,
        runnable: true,
      },
    ],
  },
  selection: { selected_stt_model_id: "small.en" },
});

const settings = {
  app_language: "en",
  selected_language: "en",
  selected_stt_model_id: "small.en",
  global_language_sync_enabled: true,
  tts_enabled: true,
  selected_tts_provider_id: "kokoro",
  selected_tts_model_id: "kokoro-82m",
  selected_tts_voice_id: null,
  tts_default_voice_id: null,
  tts_active_preset_id: null,
  tts_voice_presets: [],
} as unknown as AppSettings;

describe("SettingsStore", () => {
  describe("language sync through the store", () => {
    let core: FakeCore;
    beforeAll(() => createTranslator());
    beforeEach(() => {
      core = new FakeCore({
        get_app_settings: ok(settings),
        change_app_language_setting: ok(),
        change_selected_language_setting: ok(),
        get_model_platform_overview_json: ok(englishOnly),
        get_available_tts_voices: ok([{ id: "jf_alpha", label: "Alpha", locale: "ja-JP" }]),
        change_tts_default_voice_id_setting: ok(),
      });
      installWebkitBridge(core);
    });
    afterEach(() => {
      vi.restoreAllMocks();
      removeBridge();
    });

    it("switches to Japanese, sets recognition to Auto and picks a Japanese voice, then clears its marks", async () => {
      const store = new SettingsStore();
      await store.refreshSettings();
      const seen: string[] = [];
      store.subscribe(() => Object.keys(store.getSnapshot().updating).forEach((key) => seen.push(key)));
      const { message } = await store.setAppLanguageWithSync("ja");
      expect(message).toBe("Speech recognition switched to Auto. Speech output uses Kokoro with the voice Alpha.");
      expect(core.calls.filter((c) => c.cmd.startsWith("change_")).map((c) => [c.cmd, c.args])).toEqual([
        ["change_app_language_setting", { language: "ja" }],
        ["change_selected_language_setting", { language: "auto" }],
        ["change_tts_default_voice_id_setting", { voiceId: "jf_alpha" }],
      ]);
      expect(new Set(seen)).toEqual(new Set(["app_language", "global_language_sync", "tts_default_voice_id"]));
      expect(store.getSnapshot().updating).toEqual({});
    });
  });
});
