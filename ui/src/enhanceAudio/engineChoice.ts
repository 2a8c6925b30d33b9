// The noise-removal engines of Enhance Audio and the one choice every page shares.
export const ENHANCE_ENGINES = [
  {
    id: "rnnoise",
    builtIn: true,
    name: "RNNoise",
    description: "RNNoise — a voice-tuned neural denoiser. Great default for speech.",
  },
  {
    id: "spectral",
    builtIn: true,
    name: "Spectral",
    description: "Spectral subtraction — adjustable strength, best for steady hiss, hum, and fan noise.",
  },
  {
    id: "deepfilternet",
    builtIn: false,
    name: "DeepFilterNet",
    description:
      "DeepFilterNet — state-of-the-art neural denoiser, full-band 48 kHz. First use downloads a one-time runtime.",
  },
  {
    id: "demucs",
    builtIn: false,
    name: "Demucs (vocal isolation)",
    description:
      "Demucs (HTDemucs, MLX) — separates speech from music and background, keeping only the vocal stem. Needs MLX. Downloads a one-time model.",
  },
] as const;

export type EnhanceEngineId = (typeof ENHANCE_ENGINES)[number]["id"];
export const ENHANCE_ENGINE_KEY = "wimdax:enhance-audio-model:v1";
export const ENHANCE_ENGINE_EVENT = "wimdax:enhance-model-changed";

const isEngine = (value: unknown): value is EnhanceEngineId => ENHANCE_ENGINES.some((e) => e.id === value);

export function readEngineChoice(): EnhanceEngineId {
  try {
    const stored = localStorage.getItem(ENHANCE_ENGINE_KEY);
    return isEngine(stored) ? stored : "rnnoise";
  } catch {
    return "rnnoise";
  }
}

export function writeEngineChoice(id: EnhanceEngineId): void {
  try {
    localStorage.setItem(ENHANCE_ENGINE_KEY, id);
  } catch {
    // The choice still reaches this window's pages below.
  }
  try {
    window.dispatchEvent(new CustomEvent(ENHANCE_ENGINE_EVENT, { detail: id }));
  } catch {
    // Nothing listens in a page without windows.
  }
}

/** Calls back with each valid new choice, from this window or another. */
export function subscribeEngineChoice(listener: (id: EnhanceEngineId) => void): () => void {
  const local = (event: Event) => isEngine((event as CustomEvent).detail) && listener((event as CustomEvent).detail);
  const other = (event: StorageEvent) =>
    event.key === ENHANCE_ENGINE_KEY && isEngine(event.newValue) && listener(event.newValue);
  window.addEventListener(ENHANCE_ENGINE_EVENT, local);
  window.addEventListener("storage", other);
  return () => {
    window.removeEventListener(ENHANCE_ENGINE_EVENT, local);
    window.removeEventListener("storage", other);
  };
}
