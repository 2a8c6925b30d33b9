import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../bindings/types";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { SettingsStore } from "./settingsStore";
import { languageScore } from "./globalLanguageSync";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });

const stt = (id: string, languages: string[]) => ({ id, provider_id: "stt_whisper", supported_languages: languages, locale: null, runnable: true });
const tts = (provider_id: string, id: string, languages: string[], extra = {}) => ({
  id,
  provider_id,
  label: `${provider_id} ${id}`,
  supported_languages: languages,
  locale: null,
  runnable: true,
  ...extra,
});

function overview(sttModels: unknown[], ttsModels: unknown[], selectedStt = "small.en") {
  return JSON.stringify({
    stt: { providers: [], models: sttModels },
    llm: { providers: [], models: [] },
    tts: { providers: [], models: ttsModels },
    selection: { selected_stt_model_id: selectedStt },
  });
}

function settings(overrides: Partial<AppSettings> = {}): AppSettings {
  return {
    selected_language: "en",
    tts_enabled: true,
    selected_tts_provider_id: "system_builtin",
    selected_tts_model_id: "system-default",
    selected_tts_voice_id: null,
    tts_default_voice_id: null,
    tts_active_preset_id: null,
    tts_voice_presets: [],
    ...overrides,
  } as AppSettings;
}

describe("SettingsStore", () => {
  describe("global language sync", () => {
    let core: FakeCore;
    let store: SettingsStore;

    async function sync(language: string, initial: AppSettings, table: Record<string, Answer>, mode: "auto" | "manual" = "auto") {
      Object.assign(core.table, { get_app_settings: ok(initial) }, table);
      store = new SettingsStore();
      await store.refreshSettings();
      core.calls = [];
      return (await store.globalLanguageSync(language, mode)).message;
    }

    beforeEach(() => {
      core = new FakeCore({
        change_selected_language_setting: ok(),
        set_tts_platform_selection: ok(),
        change_tts_default_voice_id_setting: ok(),
      });
      installWebkitBridge(core);
      vi.spyOn(console, "error").mockImplementation(() => {});
    });
    afterEach(() => {
      vi.restoreAllMocks();
      removeBridge();
    });

    const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

    it("switches recognition to Auto from Japanese with an English-only model", async () => {
      const message = await sync("ja", settings({ tts_enabled: false }), {
        get_model_platform_overview_json: ok(overview([stt("small.en", ["en"])], [])),
      });
      expect(message).toBe("Speech recognition switched to Auto. Speech output is off.");
      expect(sent("change_selected_language_setting")).toEqual([{ language: "auto" }]);
      expect(store.getSetting("selected_language")).toBe("auto");
    });

    it("changes only recognition while speech output is off", async () => {
      await sync("de", settings({ tts_enabled: false }), {
        get_model_platform_overview_json: ok(overview([stt("small.en", ["en", "de"])], [tts("kokoro", "kokoro-82m", ["de"])])),
      });
      expect(core.calls.map((c) => c.cmd)).toEqual(["get_model_platform_overview_json", "change_selected_language_setting"]);
      expect(sent("change_selected_language_setting")).toEqual([{ language: "de" }]);
    });

    it("names a malformed overview and changes nothing", async () => {
      const message = await sync("de", settings(), { get_model_platform_overview_json: ok("{not json") });
      expect(message).toContain("get_model_platform_overview_json returned malformed data:");
      expect(core.calls.map((c) => c.cmd)).toEqual(["get_model_platform_overview_json"]);
    });

    it("picks the model with the best language and provider scores and its default voice", async () => {
      const models = [
        tts("system_builtin", "system-default", ["zh"]),
        tts("kokoro", "kokoro-82m", ["zh-CN"]),
        tts("xtts", "xtts-v2", ["zh"]),
        tts("qwen3_native", "qwen3-tts", ["zh"]),
        tts("kokoro", "kokoro-off", ["zh"], { runnable: false }),
      ];
      const voices = [
        { id: "af_bella", label: "Bella", locale: "en-US" },
        { id: "af_heart", label: "Heart", locale: null },
      ];
      // The current model is not runnable, so auto mode looks for another.
      const current = settings({ selected_tts_provider_id: "kokoro", selected_tts_model_id: "kokoro-off" });
      const message = await sync("zh", current, {
        get_model_platform_overview_json: ok(overview([stt("small.en", ["zh-Hans"])], models)),
        get_available_tts_voices: ok(voices),
      });
      // kokoro (zh-cn scores 3 against zh, as does xtts's zh) wins on provider score 4 > 3.
      expect(sent("set_tts_platform_selection")).toEqual([{ providerId: "kokoro", modelId: "kokoro-82m" }]);
      // No voice speaks Chinese: the provider's default voice is taken.
      expect(sent("change_tts_default_voice_id_setting")).toEqual([{ voiceId: "af_heart" }]);
      expect(sent("change_selected_language_setting")).toEqual([{ language: "zh-Hans" }]);
      expect(message).toContain("Heart");
    });

    it("uses the sample voice of xtts for Chinese and keeps a fitting model in auto mode", async () => {
      const models = [tts("xtts", "xtts-v2", ["zh-cn"])];
      const voices = [
        { id: "sample:en", label: "English sample", locale: "en" },
        { id: "sample:zh-cn", label: "Chinese sample", locale: null },
      ];
      await sync("zh", settings({ selected_tts_provider_id: "xtts", selected_tts_model_id: "xtts-v2" }), {
        get_model_platform_overview_json: ok(overview([], models)),
        get_available_tts_voices: ok(voices),
      });
      expect(sent("set_tts_platform_selection")).toEqual([]);
      expect(sent("change_tts_default_voice_id_setting")).toEqual([{ voiceId: "sample:zh-cn" }]);
    });

    it("says so when no model speaks the language", async () => {
      const message = await sync("tr", settings({ selected_language: "auto" }), {
        get_model_platform_overview_json: ok(overview([], [tts("kokoro", "kokoro-82m", ["en"])])),
      });
      expect(message).toMatch(/^Speech recognition stays on Auto\. .*tr/);
    });

    it("answers that settings are still loading before the first read", async () => {
      store = new SettingsStore();
      expect((await store.globalLanguageSync("de", "auto")).message).toBe("Settings are still loading.");
    });

    it.each([
      ["zh", "zh-CN", 3],
      ["zh_cn", "zh", 3],
      ["pt-BR", "pt", 2],
      ["zh-Hans", "zh", 0],
      ["zh-hans-cn", "zh-hans", 2],
      ["", "en", 0],
      ["de", "en", 0],
    ])("scores %j against %j as %d", (a, b, score) => {
      expect(languageScore(a, b)).toBe(score);
    });
  });
});
