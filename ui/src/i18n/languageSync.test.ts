import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings, CatalogModelDescriptor, VoiceInfo } from "../bindings/types";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";
import { globalLanguageSync, type LanguageSyncStore } from "./globalLanguageSync";
import { createTranslator } from "./i18n";
import { startLanguageSync, syncLanguageFromSettings } from "./languageSync";
import { bestVoice, languageScore } from "./speechChoice";

const ok = (data: unknown) => ({ status: "ok" as const, data });

function model(id: string, provider: string, languages: string[], extra: Partial<CatalogModelDescriptor> = {}) {
  return {
    id,
    provider_id: provider,
    label: `${id} model`,
    runnable: true,
    supported_languages: languages,
    locale: null,
    ...extra,
  } as CatalogModelDescriptor;
}

const voice = (id: string, locale: string | null) => ({ id, label: `${id} voice`, locale }) as VoiceInfo;

function overview(stt: CatalogModelDescriptor[], tts: CatalogModelDescriptor[]) {
  return JSON.stringify({
    stt: { providers: [], models: stt },
    tts: { providers: [], models: tts },
    selection: { selected_stt_model_id: null },
  });
}

class FakeStore implements LanguageSyncStore {
  updating: string[] = [];
  voices: (string | null)[] = [];
  constructor(public record: Partial<AppSettings> | null) {}
  settings = () => this.record as AppSettings | null;
  setUpdating = (key: string, on: boolean) => void this.updating.push(`${on ? "+" : "-"}${key}`);
  updateLocal = (patch: Partial<AppSettings>) => void Object.assign(this.record!, patch);
  refreshSettings = async () => {};
  setVoiceSelection = async (id: string | null) => void this.voices.push(id);
}

const BASE: Partial<AppSettings> = {
  selected_language: "ja",
  selected_stt_model_id: "parakeet",
  tts_enabled: true,
  selected_tts_provider_id: "",
  selected_tts_model_id: null,
  tts_voice_presets: [],
  tts_active_preset_id: null,
  selected_tts_voice_id: null,
  tts_default_voice_id: null,
};

describe("LanguageSync", () => {
  let core: FakeCore;
  beforeEach(() => {
    core = new FakeCore({ get_app_settings: ok({ app_language: "pt-BR" }) });
    installWebkitBridge(core);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeBridge();
  });

  it.each([
    ["pt-BR", "pt"],
    ["sv", "en"],
    ["", "de"],
  ])("with app_language %j shows %s", async (appLanguage, shown) => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("de-AT");
    core.table.get_app_settings = ok({ app_language: appLanguage });
    const i18n = createTranslator();
    await syncLanguageFromSettings(i18n);
    expect(i18n.language).toBe(shown);
  });

  it("keeps the current language and logs when the settings cannot be read", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    delete window.webkit;
    const i18n = createTranslator();
    await syncLanguageFromSettings(i18n);
    expect(i18n.language).toBe("en");
    expect(error.mock.calls[0][0]).toBe("Failed to sync language from settings:");
  });

  it("reads the settings once, 150 ms after the last of ten settings-changed", async () => {
    vi.useFakeTimers();
    const i18n = createTranslator();
    const stop = await startLanguageSync(i18n);
    await vi.runAllTimersAsync();
    const reads = () => core.calls.filter((call) => call.cmd === "get_app_settings").length;

    expect(reads()).toBe(1);
    core.table.get_app_settings = ok({ app_language: "ar" });
    for (let i = 0; i < 10; ++i) {
      if (i > 0) await vi.advanceTimersByTimeAsync(10);
      emitShellEvent("settings-changed");
    }
    await vi.advanceTimersByTimeAsync(149);
    expect(reads()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads()).toBe(2);
    // The Arabic bundle arrives by a real import.
    await vi.waitFor(() => expect(i18n.language).toBe("ar"));
    expect(document.documentElement.dir).toBe("rtl");
    stop();
  });

  describe("global sync", () => {
    const t = createTranslator().t;

    it("from Japanese with an English-only model switches recognition to Auto", async () => {
      core.table.get_model_platform_overview_json = ok(overview([model("parakeet", "local", ["en"])], []));
      core.table.change_selected_language_setting = ok(null);
      const store = new FakeStore({ ...BASE, tts_enabled: false });
      const message = await globalLanguageSync("ja", "auto", store, t);
      expect(message).toBe("Speech recognition switched to Auto. Speech output is off, so no voice was changed.");
      expect(store.record!.selected_language).toBe("auto");
      expect(store.updating).toEqual(["+global_language_sync", "-global_language_sync"]);
      expect(core.calls.map((c) => c.cmd)).toEqual([
        "get_model_platform_overview_json",
        "change_selected_language_setting",
      ]);
      expect(core.calls[1].args).toEqual({ language: "auto" });
    });

    it.each([
      ["de", ["de", "en"], "auto", "de", "Speech recognition switched to Deutsch."],
      ["zh", ["zh-Hans"], "auto", "zh-Hans", "Speech recognition switched to 简体中文."],
      ["zh", ["zh"], "auto", "auto", "Speech recognition stays on Auto."],
      ["zh-TW", ["zh-Hant"], "auto", "zh-Hant", "Speech recognition switched to 繁體中文."],
      ["ja", ["en"], "auto", "auto", "Speech recognition stays on Auto."],
      ["fr", ["fr"], "fr", "fr", "Speech recognition stays on français."],
      ["sv", ["sv"], "auto", "sv", "Speech recognition switched to Swedish."],
      ["", ["en"], "en", "auto", "Speech recognition switched to Auto."],
    ])("interface %j, model %j, stored %j: recognition %j", async (language, languages, stored, want, text) => {
      core.table.get_model_platform_overview_json = ok(overview([model("parakeet", "local", languages)], []));
      core.table.change_selected_language_setting = ok(null);
      const store = new FakeStore({ ...BASE, selected_language: stored, tts_enabled: false });
      expect(await globalLanguageSync(language, "auto", store, t)).toContain(text);
      expect(store.record!.selected_language).toBe(want);
    });

    it("restores the recognition language the core refused", async () => {
      core.table.get_model_platform_overview_json = ok(overview([model("parakeet", "local", ["de"])], []));
      core.table.change_selected_language_setting = { status: "error", error: "Settings are locked." };
      const store = new FakeStore({ ...BASE, tts_enabled: false });
      const message = await globalLanguageSync("de", "auto", store, t);
      expect(message.startsWith("Speech recognition language could not be updated: Settings are locked.")).toBe(true);
      expect(store.record!.selected_language).toBe("ja");
    });

    it("names the command and the parser's complaint for a malformed overview", async () => {
      core.table.get_model_platform_overview_json = ok("{not json");
      const message = await globalLanguageSync("de", "auto", new FakeStore({ ...BASE }), t);
      expect(message).toMatch(
        /^Speech recognition language could not be updated: get_model_platform_overview_json returned malformed data: .+/,
      );
    });

    it("answers that the settings are still loading before they are", async () => {
      const store = new FakeStore(null);
      expect(await globalLanguageSync("de", "auto", store, t)).toBe(
        "Settings are still loading. Try again in a moment.",
      );
      expect(core.calls).toEqual([]);
    });

    it.each([
      {
        name: "the best language score wins over the provider score",
        language: "de",
        models: [model("k", "kokoro", ["en"]), model("x", "xtts", ["de"]), model("o", "openvoice", ["de-AT"])],
        voices: [voice("sample:de", "de"), voice("af_heart", "en-US")],
        want: ["xtts", "x"],
        voice: "sample:de",
      },
      {
        name: "kokoro's default voice when no voice matches",
        language: "ja",
        models: [model("k", "kokoro", ["ja"]), model("q", "qwen3_native", ["ja"]), model("s", "sidecar", ["ja"])],
        voices: [voice("am_adam", "en-US"), voice("af_heart", "en-US")],
        want: ["kokoro", "k"],
        voice: "af_heart",
      },
      {
        name: "xtts's Chinese sample for zh",
        language: "zh-TW",
        models: [model("x", "xtts", ["zh-cn"]), model("n", "kokoro", ["zh"], { runnable: false })],
        voices: [voice("sample:en", "en"), voice("sample:zh-cn", null)],
        want: ["xtts", "x"],
        voice: "sample:zh-cn",
      },
    ])("chooses the speech model and voice: $name", async ({ language, models, voices, want, voice: wantVoice }) => {
      core.table.get_model_platform_overview_json = ok(overview([model("parakeet", "local", [])], models));
      core.table.change_selected_language_setting = ok(null);
      core.table.set_tts_platform_selection = ok(null);
      core.table.get_available_tts_voices = ok(voices);
      const store = new FakeStore({ ...BASE, selected_language: "auto" });
      const message = await globalLanguageSync(language, "auto", store, t);
      const selection = core.calls.find((c) => c.cmd === "set_tts_platform_selection");
      expect(selection?.args).toEqual({ providerId: want[0], modelId: want[1] });
      expect(store.voices).toEqual([wantVoice]);
      expect(message).toContain(`Speech output uses ${want[1]} model with the voice ${wantVoice} voice.`);
    });

    it("keeps a fitting model and voice in auto mode without writing either", async () => {
      const kokoro = model("k", "kokoro", ["en"]);
      core.table.get_model_platform_overview_json = ok(
        overview([model("parakeet", "local", ["en"])], [kokoro, model("o", "openvoice", ["en"])]),
      );
      core.table.get_available_tts_voices = ok([voice("bf_emma", "en-GB"), voice("af_heart", "en-US")]);
      const store = new FakeStore({
        ...BASE,
        selected_language: "en",
        selected_tts_provider_id: "kokoro",
        selected_tts_model_id: "k",
        selected_tts_voice_id: "bf_emma",
      });
      const message = await globalLanguageSync("en-GB", "auto", store, t);
      expect(message).toBe(
        "Speech recognition stays on English. Speech output uses k model with the voice bf_emma voice.",
      );
      expect(core.calls.map((c) => c.cmd)).toEqual(["get_model_platform_overview_json", "get_available_tts_voices"]);
      expect(store.voices).toEqual([]);
    });

    it("reports a speech language no runnable model serves", async () => {
      core.table.get_model_platform_overview_json = ok(overview([], [model("k", "kokoro", ["en"])]));
      const store = new FakeStore({ ...BASE, selected_language: "auto" });
      expect(await globalLanguageSync("uk", "manual", store, t)).toBe(
        "Speech recognition stays on Auto. No installed speech output model supports uk.",
      );
    });

    it("reports a refused speech model selection with the core's text", async () => {
      core.table.get_model_platform_overview_json = ok(overview([], [model("k", "kokoro", ["en"])]));
      core.table.set_tts_platform_selection = { status: "error", error: "Unknown provider kokoro." };
      const store = new FakeStore({ ...BASE, selected_language: "auto" });
      expect(await globalLanguageSync("en", "manual", store, t)).toBe(
        "Speech recognition stays on Auto. Speech output could not be updated: Unknown provider kokoro.",
      );
    });

    it.each([
      ["en-US", "en_us", 3],
      ["zh", "zh-CN", 3],
      ["zh-Hans", "zh-Hant", 0],
      ["zh-Hans-CN", "zh-hans", 2],
      ["pt-BR", "pt-PT", 2],
      ["", "en", 0],
      ["de", "fr", 0],
    ])("scores %j against %j as %i", (a, b, score) => {
      expect(languageScore(a, b)).toBe(score);
    });

    it("falls back to the provider's default voice, else to none", () => {
      const voices = [voice("en-default", null), voice("x", "fr")];
      expect(bestVoice(voices, "openvoice", "en")?.id).toBe("en-default");
      expect(bestVoice(voices, "openvoice", "de")).toBeUndefined();
      expect(bestVoice([], "kokoro", "en")).toBeUndefined();
    });
  });
});
