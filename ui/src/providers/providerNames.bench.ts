import { bench, describe } from "vitest";
import { resolveIconProvider } from "./providerNames";

const NAMES = [
  "Whisper Large v3 Turbo",
  "Qwen3-ASR 1.7B",
  "Llama 3.2 3B Instruct",
  "Kokoro 82M",
  "Parakeet TDT 0.6B",
  "Some Custom Fine-Tune",
  "GPT-4o mini",
  "Gemma 3 4B",
  "Chatterbox Turbo",
  "Piper voices en_US lessac",
  "An unrecognised local model with a rather long name",
  "Dia 1.6B",
  "DeepFilterNet3",
  "Mistral Small 24B",
];
const PROVIDERS = ["ollama", "stt_whisper", "", "anthropic", "local_sidecar_api", "acme_speech", "kokoro"];

// 10,000 distinct names, so no result can be served from a cache.
const cases = Array.from(
  { length: 10_000 },
  (_, i) => [`${NAMES[i % NAMES.length]} #${i}`, PROVIDERS[i % PROVIDERS.length]] as const,
);

describe("ProviderIcons", () => {
  bench("resolveIconProvider over 10,000 names", () => {
    for (const [name, provider] of cases) resolveIconProvider(name, provider);
  });
});
