import { bench, describe } from "vitest";
import { buildVoiceRows } from "./voiceRows";
import type { Voice, VoiceModel } from "./voiceTypes";

const LOCALES = ["en-US", "en-GB", "de-DE", "fr-FR", "zh-TW", "ja-JP", "pt-BR", "es-MX", "it-IT", "ko-KR", null];
const PREFIXES = ["af", "am", "bf", "bm", "f1", "m2", "narrator", "female", "boy"];

// 20 models of 100 voices each: 2,000 rows.
const models: VoiceModel[] = Array.from({ length: 20 }, (_, m) => ({
  provider_id: m % 2 ? "kokoro" : "mlx_fish_audio",
  id: m % 2 ? `kokoro-${m}` : `fish-audio-s2-pro-${m}`,
  label: `Model ${m}`,
  supported_languages: ["en", "de", "fr"],
}));

const voices: Record<string, Voice[]> = Object.fromEntries(
  models.map((model, m) => [
    `${model.provider_id}::${model.id}`,
    Array.from({ length: 100 }, (_, v) => ({
      id: `${PREFIXES[(m + v) % PREFIXES.length]}_voice${v}`,
      label: `Voice ${v}`,
      locale: LOCALES[(m * 3 + v) % LOCALES.length],
    })),
  ]),
);

describe("VoiceCatalogue", () => {
  bench("buildVoiceRows over 2,000 voices", () => {
    buildVoiceRows(models, voices);
  });
});
