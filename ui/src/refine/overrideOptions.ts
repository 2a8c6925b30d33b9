// The override table of the Dictation Mode editor: groups, labels, options and first values.
import type { ModelInfo, ToneDefinition, WriteRuleOverrides, LLMPrompt } from "../bindings/types";
import { RECOGNITION_LANGUAGES } from "../i18n/recognitionLanguages";
import type { OverrideKey } from "./writeRules";

export type OverrideGroup = "speech" | "refine" | "output";
export type OverrideValue = string | boolean;

export interface OverrideOption {
  value: OverrideValue;
  label: string;
}

export interface OverrideSpec {
  key: OverrideKey;
  group: OverrideGroup;
  label: string;
  description?: string;
  options: (sources: OverrideSources) => OverrideOption[];
  // False: never offered in the menu, only shown once set.
  inMenu?: boolean;
}

export interface OverrideSources {
  models: readonly Pick<ModelInfo, "id" | "name">[];
  tones: readonly ToneDefinition[];
  prompts: readonly Pick<LLMPrompt, "id" | "name">[];
}

const onOff = (on: string, off: string) => () => [
  { value: true, label: on },
  { value: false, label: off },
];

export const OVERRIDE_SPECS: readonly OverrideSpec[] = [
  {
    key: "stt_model_id",
    group: "speech",
    label: "STT model",
    description: "Use a different speech-to-text engine here.",
    options: (s) => s.models.map((m) => ({ value: m.id, label: m.name })),
  },
  {
    key: "stt_language",
    group: "speech",
    label: "Language",
    description: "Force a specific input language for this mode.",
    options: () => RECOGNITION_LANGUAGES.map((l) => ({ value: l.value, label: l.label })),
  },
  {
    key: "translate_to_english",
    group: "speech",
    label: "Translate to English",
    description: "Override Whisper translation behavior.",
    options: onOff("Translate to English", "Keep original language"),
  },
  {
    key: "tone_id",
    group: "refine",
    label: "Tone",
    description: "Choose the writing voice used during cleanup.",
    options: (s) => s.tones.map((t) => ({ value: t.id, label: t.label || t.id })),
  },
  {
    key: "post_process_prompt_id",
    group: "refine",
    label: "Post-process prompt",
    description: "Use a specific cleanup prompt for this mode.",
    options: (s) => s.prompts.map((p) => ({ value: p.id, label: p.name })),
  },
  {
    key: "cleanup_level",
    group: "refine",
    label: "Cleanup level",
    description: "Choose how much Wim Dax can edit what you said.",
    options: () => [
      { value: "raw", label: "Raw" },
      { value: "light", label: "Light" },
      { value: "medium", label: "Medium" },
      { value: "high", label: "High" },
    ],
  },
  {
    key: "force_post_process",
    group: "refine",
    label: "Post-processing",
    description: "Force AI post-processing on or off when this mode matches.",
    options: onOff("Always run post-processing", "Skip post-processing"),
    inMenu: false,
  },
  {
    key: "auto_submit",
    group: "refine",
    label: "Auto-submit",
    description: "Press Enter automatically after dictating.",
    options: onOff("Auto-submit", "Don't auto-submit"),
  },
  {
    key: "paste_method",
    group: "output",
    label: "Paste method",
    options: () => [
      { value: "ctrl_v", label: "Ctrl+V" },
      { value: "direct", label: "Direct typing" },
      { value: "none", label: "Do not paste" },
      { value: "ctrl_shift_v", label: "Ctrl+Shift+V" },
      { value: "shift_insert", label: "Shift+Insert" },
      { value: "external_script", label: "External script" },
    ],
  },
  {
    key: "append_trailing_space",
    group: "output",
    label: "Trailing space",
    description: "Add a space after dictated text.",
    options: onOff("Add trailing space", "No trailing space"),
  },
  {
    key: "mute_while_recording",
    group: "output",
    label: "Mute while recording",
    description: "Silence other apps' audio while this profile records.",
    options: onOff("Mute while recording", "Keep audio playing"),
  },
];

// The value an override takes when added from the menu; null when it has none to take.
const ADDED: Partial<Record<OverrideKey, OverrideValue>> = {
  stt_language: "en",
  translate_to_english: true,
  cleanup_level: "medium",
  auto_submit: true,
  paste_method: "ctrl_v",
  append_trailing_space: true,
  mute_while_recording: true,
};

export function valueWhenAdded(spec: OverrideSpec, sources: OverrideSources): OverrideValue | null {
  if (spec.key in ADDED) return ADDED[spec.key]!;
  return spec.options(sources)[0]?.value ?? null;
}

/** Sets one override; a cleanup level also clears the forced post-processing. */
export function setOverride(
  overrides: WriteRuleOverrides,
  key: OverrideKey,
  value: OverrideValue | null,
): WriteRuleOverrides {
  const next = { ...overrides, [key]: value } as WriteRuleOverrides;
  if (key === "cleanup_level") next.force_post_process = null;
  return next;
}

export const GROUP_NAMES: Record<OverrideGroup, string> = { speech: "Speech", refine: "Refine", output: "Output" };
