import { describe, expect, it } from "vitest";
import { buildVoiceRows, sortVoiceRows, voiceGender } from "./voiceRows";
import { expressionProfileFor, presetCapabilities, voiceCapabilities } from "./expressionProfiles";
import { defaultPresetDraft, defaultTuning, hasCustomTuning, presetFitsModel } from "./voicePresets";
import { dedupeVoiceModels, hubRepositoryOf, languageSummary, modelSizeLabel, pickVoiceModel } from "./voiceModels";
import { previewErrorText, previewSampleText } from "./previewTexts";
import { voiceAvatarGradient } from "./avatarGradient";
import type { VoiceModel, VoicePreset, VoiceRow } from "./voiceTypes";

const model = (overrides: Partial<VoiceModel> = {}): VoiceModel => ({
  provider_id: "kokoro",
  id: "kokoro-82m",
  label: "Kokoro",
  ...overrides,
});

const rowFor = (m: VoiceModel, voice?: { id: string; label: string; locale?: string | null }) =>
  buildVoiceRows([m], voice ? { [`${m.provider_id}::${m.id}`]: [voice] } : {})[0];

const flags = (...regions: string[]) =>
  regions.map((r) => [...r].map((c) => String.fromCodePoint(0x1f1e6 + c.charCodeAt(0) - 65)).join("")).join("");

describe("VoiceCatalogue", () => {
  describe("voice rows", () => {
    it("treats a model with three languages and no locale as multilingual", () => {
      const row = rowFor(model({ supported_languages: ["en", "de", "fr"] }));
      expect(row).toMatchObject({
        id: "kokoro::kokoro-82m::__model__",
        locale: "mul",
        language: "mul",
        accent: null,
        countryFlag: "🌐",
        gender: null,
        description: "Voice preset for Multiple languages, from Kokoro.",
      });
    });

    it.each([
      ["en-GB", "en", "British", flags("US", "GB"), "for English (British)"],
      ["zh-TW", "zh", "Taiwanese", flags("TW"), "for Chinese (Taiwanese)"],
      ["ja-JP", "ja", "Japanese", flags("JP"), "for Japanese (Japanese)"],
      ["pt_BR", "pt", "Brazilian", flags("PT", "BR"), "for Portuguese (Brazilian)"],
      ["en-ZA", "en", "South Africa", flags("US", "ZA"), "for English (South Africa)"],
      ["zh-tw/en", "zh-tw/en", null, flags("TW", "US"), "for Chinese (Taiwan) & English, from"],
      ["de/fr/mul", "de/fr/mul", null, flags("DE", "FR") + "🌐", "for German, French, Multiple languages"],
    ])("locale %s → language %s, accent %s", (locale, language, accent, flag, phrase) => {
      const row = rowFor(model(), { id: "custom", label: "Custom", locale });
      expect(row.language).toBe(language);
      expect(row.accent).toBe(accent);
      expect(row.countryFlag).toBe(flag);
      expect(row.description).toContain(phrase);
    });

    it("takes the model's two languages joined, and has no language without any", () => {
      expect(rowFor(model({ supported_languages: ["en", " ", "de"] })).locale).toBe("en/de");
      const bare = rowFor(model({ supported_languages: [] }));
      expect(bare.language).toBeNull();
      expect(bare.description).toBe("Voice preset from Kokoro.");
    });

    it.each([
      ["af_heart", "female"],
      ["am_adam", "male"],
      ["f1_calm", "female"],
      ["m12", "male"],
      ["female_narrator", "female"],
      ["narrator-woman-soft", "female"],
      ["old_man_story", "male"],
      ["boy", "male"],
      ["en_default", null],
      ["manuel_es", null],
      ["germanic", null],
    ])("voice id %s is %s", (id, gender) => {
      expect(voiceGender(id)).toBe(gender);
    });

    it("describes a voice with its gender and names everything in the search text", () => {
      const row = rowFor(model({ capabilities: { supports_instruction_prompt: true } }), {
        id: "bf_emma",
        label: "Emma",
        locale: "en-GB",
      });
      expect(row.description).toBe("Female voice preset for English (British), from Kokoro.");
      expect(row.id).toBe("kokoro::kokoro-82m::bf_emma");
      expect(row.searchText).toContain("emma bf_emma kokoro kokoro-82m kokoro en-gb en british female prompts");
      expect(row.avatarGradient).toBe(voiceAvatarGradient(row.id));
    });

    it("draws a stable gradient with an angle between 125 and 214 degrees", () => {
      const gradient = voiceAvatarGradient("kokoro::kokoro-82m::af_heart");
      expect(gradient).toBe(voiceAvatarGradient("kokoro::kokoro-82m::af_heart"));
      const angle = Number(/linear-gradient\((\d+)deg/.exec(gradient)![1]);
      expect(angle).toBeGreaterThanOrEqual(125);
      expect(angle).toBeLessThan(215);
      expect(gradient).toMatch(/, #[0-9a-f]{6} 52%, #[0-9a-f]{6}\)$/);
    });
  });

  describe("voice order", () => {
    const row = (id: string, locale: string | null, modelLabel = "M", voiceLabel = "V") =>
      ({ ...rowFor(model({ label: modelLabel }), { id, label: voiceLabel, locale }), id }) as VoiceRow;

    it("orders US English, accented English, English, accented, language, none", () => {
      const rows = [
        row("none", null),
        row("de", "de"),
        row("de-AT", "de-AT"),
        row("en", "en"),
        row("en-GB", "en-GB"),
        row("en-US", "en-US"),
      ];
      expect(sortVoiceRows(rows).map((r) => r.id)).toEqual(["en-US", "en-GB", "en", "de-AT", "de", "none"]);
      expect(rows[0].id).toBe("none");
    });

    it("breaks ties by language, model label, voice label and id", () => {
      const rows = [
        row("d", "fr", "B", "A"),
        row("c", "fr", "A", "B"),
        row("b", "fr", "A", "A"),
        row("a", "fr", "A", "A"),
        row("e", "es", "Z", "Z"),
      ];
      expect(sortVoiceRows(rows).map((r) => r.id)).toEqual(["e", "a", "b", "c", "d"]);
    });
  });

  describe("expression profiles", () => {
    it.each([
      ["no model", null, "none", "Move the cursor to a character line.", 0],
      [
        "Fish with a prompt",
        model({ id: "fish-audio-s2-pro-8bit", capabilities: { supports_instruction_prompt: true } }),
        "both",
        "Expression tags available",
        89,
      ],
      [
        "Fish without a prompt",
        model({ id: "Fish-Audio-S2-Pro" }),
        "freeform_inline_tags",
        "Expression tags available",
        89,
      ],
      ["Chatterbox Turbo", model({ id: "chatterbox-turbo" }), "fixed_inline_tags", "Expression tags available", 19],
      [
        "Dia by provider",
        model({ provider_id: "mlx_dia", id: "x" }),
        "fixed_inline_tags",
        "Expression tags available",
        23,
      ],
      ["Bark", model({ id: "bark-small" }), "fixed_inline_tags", "Expression tags available", 11],
      [
        "inline tags flag",
        model({ capabilities: { supports_inline_tags: true } }),
        "fixed_inline_tags",
        "Inline tags available",
        0,
      ],
      [
        "prompt only",
        model({ capabilities: { supports_instruction_prompt: true } }),
        "instruction_prompt",
        "Instruction prompt available",
        0,
      ],
      ["plain", model(), "none", "No expression controls for this voice", 0],
    ])("%s", (_, m, kind, emptyLabel, tagCount) => {
      const profile = expressionProfileFor(m);
      expect(profile.kind).toBe(kind);
      expect(profile.emptyLabel).toBe(emptyLabel);
      expect(profile.tags).toHaveLength(tagCount);
    });

    it("labels tags without their brackets and keeps the Dia syntax", () => {
      const dia = expressionProfileFor(model({ id: "dia-1.6b" }));
      expect(dia.tagSyntax).toBe("speaker_plus_parentheses");
      expect(dia.tags[0]).toEqual({ value: "[S1]", label: "S1", group: "Speakers" });
      expect(dia.tags.find((t) => t.value === "(clears throat)")?.label).toBe("clears throat");
      const bark = expressionProfileFor(model({ id: "bark-small" }));
      expect(bark.tags.map((t) => t.label)).toContain("♪");
    });

    it("counts mapped expressiveness as expressions, and judges unknown presets by their ids", () => {
      expect(voiceCapabilities(model({ delivery_support: { expressiveness_mode: "mapped" } }))).toEqual({
        supportsExpressions: true,
        supportsPrompts: false,
      });
      const preset = {
        ...defaultPresetDraft(),
        id: "p",
        label: "P",
        provider_id: "mlx_qwen3tts",
        model_id: "dia-1.6b",
      } as VoicePreset;
      expect(presetCapabilities(preset)).toEqual({ supportsExpressions: true, supportsPrompts: true });
      expect(presetCapabilities({ ...preset, provider_id: "kokoro", model_id: "kokoro-82m" })).toEqual({
        supportsExpressions: false,
        supportsPrompts: false,
      });
    });
  });

  describe("presets and tuning", () => {
    it.each([
      ["the defaults", {}, false],
      ["an absent advanced override", { advanced_overrides: { pitch: null } }, false],
      ["blank style instructions", { style_instructions: "   " }, false],
      ["a set advanced override", { advanced_overrides: { pitch: { kind: "number", value: 2 } } }, true],
      ["style instructions", { style_instructions: " warm " }, true],
      ["a slower tempo", { tempo_rate: 0.9 }, true],
    ])("%s: custom %s", (_, change, custom) => {
      expect(hasCustomTuning({ ...defaultTuning(), ...change } as never)).toBe(custom);
    });

    it("fits a preset to a model when each list is empty or names it", () => {
      const kokoro = model();
      expect(presetFitsModel({ compatible_provider_ids: [], compatible_model_ids: [] }, kokoro)).toBe(true);
      expect(presetFitsModel({ compatible_provider_ids: ["kokoro"], compatible_model_ids: ["other"] }, kokoro)).toBe(
        false,
      );
      expect(presetFitsModel(null, kokoro)).toBe(false);
    });
  });

  describe("model helpers", () => {
    it.each([
      [{ supported_languages: ["pt-BR"] }, "PT"],
      [{ supported_languages: ["en", "de", "fr"] }, "EN+2"],
      [{ supported_languages: [], locale: "yue_HK" }, "YUE"],
      [{ supported_languages: [] }, ""],
    ])("language summary of %j is %j", (fields, summary) => {
      expect(languageSummary(model(fields))).toBe(summary);
    });

    it("keeps the most relevant copy of a model, the first on a tie", () => {
      const first = model({ label: "first" });
      const runtime = model({ label: "runtime", source_kind: "runtime" });
      const installed = model({ label: "installed", installed: true });
      expect(dedupeVoiceModels([first, model({ label: "tie" })])[0].label).toBe("first");
      expect(dedupeVoiceModels([first, runtime, installed])[0].label).toBe("installed");
    });

    it("picks the exact model, else the provider's first, else the first", () => {
      const models = [
        model({ provider_id: "a", id: "1" }),
        model({ provider_id: "b", id: "2" }),
        model({ provider_id: "b", id: "3" }),
      ];
      expect(pickVoiceModel(models, "b", "3")?.id).toBe("3");
      expect(pickVoiceModel(models, "b", "9")?.id).toBe("2");
      expect(pickVoiceModel(models, "z", "9")?.id).toBe("1");
      expect(pickVoiceModel([], "z", "9")).toBeNull();
    });

    it.each([
      ["https://huggingface.co/owner/voice-model/tree/main?x=1#top", "x", "owner/voice-model"],
      ["https://example.com/owner/voice", "owner/id", "owner/id"],
      ["not an address", "plain", null],
    ])("hub repository of %s", (url, id, repository) => {
      expect(hubRepositoryOf(model({ provider_id: "local_sidecar_api", source_url: url, id }))).toBe(repository);
    });

    it("looks sizes up by id, then label, and names unknown ones by where they live", () => {
      const t = (_key: string, text: string) => text;
      expect(modelSizeLabel(model({ id: "Kokoro-82M" }), t)).toBe("~350 MB");
      expect(modelSizeLabel(model({ id: "x", label: "vennick/kokoro-82m" }), t)).toBe("~350 MB");
      expect(modelSizeLabel(model({ id: "x", label: "y", downloadable: true }), t)).toBe("Size unknown");
      expect(modelSizeLabel(model({ id: "x", label: "y", capabilities: { local_only: true } }), t)).toBe("Internal");
      expect(modelSizeLabel(model({ id: "x", label: "y" }), t)).toBe("External storage");
    });

    it.each([
      [new Error("Speech runtime is not installed"), {}, "Speech runtime is not installed"],
      [new Error("boom"), { source_kind: "runtime" }, "Preview failed while starting Kokoro: boom"],
      [new Error("boom"), { provider_id: "mlx_kokoro" }, "MLX preview failed: boom"],
      ["not an error", {}, "Preview failed: Failed to preview voice preset"],
    ])("preview error %#", (error, fields, text) => {
      expect(previewErrorText(error, model(fields))).toBe(text);
    });

    it.each([
      ["de-AT", "Nach dem Regen"],
      ["mul", "After the rain"],
      [null, "After the rain"],
    ])("sample text for %s", (locale, start) => {
      expect(previewSampleText(locale)).toMatch(new RegExp(`^${start}`));
    });
  });
});
