// Family, format, parameter and language labels read from a model's names.

type Rule = [RegExp, string];

const FAMILIES: Rule[] = [
  [/pocketsphinx/, "PocketSphinx"],
  [/distil-whisper/, "Distil-Whisper"],
  [/whisperx/, "WhisperX"],
  [/whisper/, "Whisper"],
  [/qwen3-asr|qwen3-tts|qwen/, "Qwen"],
  [/parakeet/, "Parakeet"],
  [/moonshine/, "Moonshine"],
  [/apple.*speech|speechanalyzer|vision/, "Apple"],
  [/sensevoice/, "SenseVoice"],
  [/gigaam/, "GigaAM"],
  [/kokoro/, "Kokoro"],
  [/chatterbox/, "Chatterbox"],
  [/\bdia\b/, "Dia"],
  [/\bcsm\b/, "CSM"],
  [/spark/, "Spark"],
  [/outetts|oute/, "OuteTTS"],
  [/ming-omni/, "Ming Omni"],
  [/kugel/, "KugelAudio"],
  [/bark/, "Bark"],
  [/breeze/, "Breeze"],
  [/fish-audio/, "Fish Audio"],
  [/\blfm/, "LFM Audio"],
  [/pocket/, "Pocket TTS"],
  [/voxcpm/, "VoxCPM"],
  [/voxtral/, "Voxtral"],
  [/longcat/, "LongCat"],
  [/soprano/, "Soprano"],
  [/melotts|melo/, "MeloTTS"],
  [/higgs/, "Higgs Audio"],
  [/moss/, "MOSS"],
  [/irodori/, "Irodori"],
  [/indextts|index/, "IndexTTS"],
  [/omnivoice/, "OmniVoice"],
  [/vibevoice/, "VibeVoice"],
  [/openvoice/, "OpenVoice"],
  [/\bxtts\b|coqui/, "XTTS"],
  [/supertonic/, "Supertonic"],
  [/sherpa|piper/, "Piper"],
  [/llama/, "Llama"],
  [/\bphi\b/, "Phi"],
  [/gemma/, "Gemma"],
  [/mistral|mixtral/, "Mistral"],
  [/granite|ibm/, "Granite"],
  [/cohere/, "Cohere"],
  [/pyannote/, "pyannote"],
  [/sortformer|nemo/, "Sortformer"],
  [/reverb/, "Reverb"],
  [/tessaly/, "Tessaly"],
  [/paddle/, "PaddleOCR"],
  [/tesseract|tessdata/, "Tesseract"],
  [/transformers/, "Transformers"],
];

const FORMATS: Rule[] = [
  [/gguf|llama\.cpp/, "GGUF"],
  [/ggml|whisper\.cpp/, "GGML"],
  [/\bmlx\b|mlx-audio/, "MLX"],
  [/core ml/, "Core ML"],
  [/onnx|sherpa/, "ONNX"],
  [/tessdata|tesseract/, "Tessdata"],
  [/safetensors|hf snapshot|hugging face/, "HF snapshot"],
  [/pytorch|torch/, "PyTorch"],
];

function firstMatch(rules: Rule[], texts: (string | null | undefined)[]): string | undefined {
  const lower = texts.filter((t): t is string => !!t).map((t) => t.toLowerCase());
  for (const [pattern, label] of rules) if (lower.some((text) => pattern.test(text))) return label;
  return undefined;
}

/** The architecture family, else the fallback without the words runtime, engine and provider. */
export function familyLabel(texts: (string | null | undefined)[], fallback?: string | null): string | undefined {
  const family = firstMatch(FAMILIES, texts);
  if (family) return family;
  const rest = (fallback ?? "")
    .replace(/\b(runtime|engine|provider)\b/gi, "")
    .replace(/\s+/g, " ")
    .trim();
  return rest || undefined;
}

export function formatLabel(texts: (string | null | undefined)[]): string | undefined {
  return firstMatch(FORMATS, texts);
}

// "1-5b" reads as 1.5B; a first number right after a digit or dot belongs to a version ("4.0-1b").
const JOINED = /(?<![\d.])(\d+)-(\d+)([bm])\b/i;
const SINGLE = /(?<![\w.])(\d+(?:\.\d+)?)([bm])\b/i;

/** "1.7B" from "qwen3-asr-1.7b", "1.5B" from "lfm2-5-audio-1-5b", "82M" from "kokoro-82m". */
export function parameterCount(texts: (string | null | undefined)[]): string | undefined {
  for (const text of texts) {
    if (!text) continue;
    const joined = JOINED.exec(text);
    if (joined) return `${joined[1]}.${joined[2]}${joined[3].toUpperCase()}`;
    const single = SINGLE.exec(text);
    if (single) return `${single[1]}${single[2].toUpperCase()}`;
  }
  return undefined;
}

export function languageAbbreviation(code: string): string {
  return code.split(/[-_]/)[0].slice(0, 3).toUpperCase();
}

/** No languages → undefined (the caller shows "auto"); one → its abbreviation; more → "EN+4". */
export function languagesChipLabel(languages: string[]): string | undefined {
  if (languages.length === 0) return undefined;
  const first = languageAbbreviation(languages[0]);
  return languages.length === 1 ? first : `${first}+${languages.length - 1}`;
}

/** Lower case, with runs of ".", "_" and "-" as one blank. */
export function normalizedChipLabel(label: string): string {
  return label
    .toLowerCase()
    .replace(/[._-]+/g, " ")
    .trim();
}
