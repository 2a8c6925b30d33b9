import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { guessProviderFromName, providerDisplayName, providerForEngine, resolveIconProvider } from "./providerNames";
import { BADGE_SIZES, ProviderIcon, badgeLetterSize, brandForProvider } from "./ProviderIcon";
import { BRANDS } from "./brands";
import { PROVIDER_BRANDS } from "./providerTables";

describe("ProviderIcons", () => {
  afterEach(cleanup);

  describe("name keywords", () => {
    it.each([
      ["Qwen3-ASR 1.7B", "stt_qwen"],
      ["Qwen 2.5 Instruct", "qwen"],
      ["Distil-Whisper large v3", "huggingface"],
      ["Whisper Large v3 Turbo", "stt_whisper"],
      ["WhisperX diarized", "whisperx"],
      ["Dia 1.6B", "mlx_dia"],
      ["Notes app", undefined],
      ["Media Player", "mlx_dia"],
      ["GPT-4o mini", "openai"],
      ["o1 preview", "openai"],
      ["Llama 3.2 via Ollama", "meta"],
      ["", undefined],
    ])("%j → %s", (name, provider) => {
      expect(guessProviderFromName(name)).toBe(provider);
    });

    it("prefers the earlier keyword even when a later one appears first in the name", () => {
      // "parakeet" (earlier keyword) wins over "nvidia" although "nvidia" comes first in the text.
      expect(guessProviderFromName("nvidia parakeet tdt")).toBe("stt_parakeet");
    });
  });

  describe("resolveIconProvider", () => {
    it.each([
      ["hosting id: the keyword's guess wins", "qwen3-asr-1.7b", "stt_qwen", "stt_qwen"],
      ["served by a host: name decides", "llama3.2:3b", "ollama", "meta"],
      ["a maker keeps its badge whatever the name", "llama wrapper", "anthropic", "anthropic"],
      ["unbranded id with a known name", "kokoro 82m", "acme_speech", "kokoro"],
      ["generic brand with a known name", "Piper voices", "local_sidecar_api", "piper"],
      ["unbranded id, unknown name", "mystery", "acme_speech", "acme_speech"],
      ["empty id with a recognised name", "Moonshine base", "  ", "stt_moonshine"],
      ["nothing known", "mystery", "", "generic"],
      ["no name at all", null, null, "generic"],
    ])("%s", (_, name, provider, expected) => {
      expect(resolveIconProvider(name, provider)).toBe(expected);
    });
  });

  describe("names and engines", () => {
    it.each([
      ["stt_whisper", "OpenAI Whisper"],
      ["current_dictation", "Wim Dax"],
      ["acme_speech_lab", "acme speech lab"],
    ])("%s is named %j", (id, name) => {
      expect(providerDisplayName(id)).toBe(name);
    });

    it.each([
      ["AppleSpeechStreaming", "stt_apple_speech"],
      ["MoonshineStreaming", "stt_moonshine_streaming"],
      ["Unknown", ""],
    ])("engine %s → %j", (engine, provider) => {
      expect(providerForEngine(engine)).toBe(provider);
    });

    it("maps every branded provider id to a brand that has a record", () => {
      const missing = [...PROVIDER_BRANDS.entries()].filter(([, brand]) => !BRANDS[brand]);
      // Ids whose brand key has no record fall back to the generic badge.
      for (const [id] of missing) expect(brandForProvider(id)).toBe(BRANDS.generic);
      expect(PROVIDER_BRANDS.size).toBe(185);
      expect(Object.keys(BRANDS)).toHaveLength(97);
    });
  });

  describe("badge", () => {
    it("draws the generic question mark for an unknown provider", () => {
      const { container } = render(<ProviderIcon providerId="acme_speech" />);
      const badge = container.querySelector(".provider-icon") as HTMLElement;
      expect(badge.textContent).toBe("?");
      expect(badge.getAttribute("aria-hidden")).toBe("true");
      expect(badge.style.width).toBe("20px");
      expect(badge.style.fontSize).toBe("11px");
    });

    it("shrinks two letters to 72 % at size md (13 × 0.72)", () => {
      const { container } = render(<ProviderIcon providerId="huggingface" size="md" />);
      const badge = container.querySelector(".provider-icon") as HTMLElement;
      expect(badge.textContent).toBe("HF");
      expect(parseFloat(badge.style.fontSize)).toBeCloseTo(13 * 0.72, 5);
      expect(badge.style.borderRadius).toBe("5.5px");
      expect(badgeLetterSize("A", "xl")).toBe(BADGE_SIZES.xl.font);
    });

    it.each([
      ["wim_dax_local", "wim_dax"],
      ["system_tts", "system"],
      ["stt_apple_speech", "apple"],
    ])("%s draws the %s badge", (id, brand) => {
      const { container } = render(<ProviderIcon providerId={id} size="lg" />);
      const badge = container.querySelector(".provider-icon") as HTMLElement;
      expect(badge.dataset.brand).toBe(brand);
      if (brand === "wim_dax") expect(badge.querySelector("svg")).not.toBeNull();
      else expect(badge.textContent).toBe(BRANDS[brand].letter);
    });
  });
});
