// The default preset and tuning, and how presets are compared and copied.
import type { TtsStyleControlValue, TtsVoicePresetInput } from "../bindings/types";
import type { VoiceModel, VoicePreset, VoiceTuning } from "./voiceTypes";

export function defaultTuning(): VoiceTuning {
  return {
    tempo_rate: 1,
    expressiveness: 0.5,
    exaggeration: 0.5,
    randomness: 0.7,
    guidance: 0.5,
    stability: 0.5,
    repetition_penalty: 1.2,
    style_instructions: null,
    advanced_overrides: {},
  };
}

export function defaultPresetDraft(): TtsVoicePresetInput {
  return {
    label: "Default Voice",
    provider_id: "system_builtin",
    model_id: "system-default",
    voice_id: null,
    voice_profile_id: null,
    voice_label_snapshot: "System Voice",
    locale_snapshot: null,
    tuning: defaultTuning(),
  };
}

export function copyPresetFields(preset: VoicePreset | TtsVoicePresetInput): TtsVoicePresetInput {
  return {
    label: preset.label,
    provider_id: preset.provider_id,
    model_id: preset.model_id,
    voice_id: preset.voice_id,
    voice_profile_id: preset.voice_profile_id,
    voice_label_snapshot: preset.voice_label_snapshot,
    locale_snapshot: preset.locale_snapshot,
    tuning: { ...preset.tuning, advanced_overrides: { ...preset.tuning.advanced_overrides } },
  };
}

type Overrides = Record<string, TtsStyleControlValue | null | undefined>;

function normalised(tuning: VoiceTuning) {
  const overrides = Object.entries((tuning.advanced_overrides ?? {}) as Overrides)
    .filter(([, value]) => value !== null && value !== undefined)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return {
    ...tuning,
    style_instructions: tuning.style_instructions?.trim() || null,
    advanced_overrides: JSON.stringify(overrides),
  };
}

/** True when any tuning field differs from the defaults once blanks and absent overrides are ignored. */
export function hasCustomTuning(tuning: VoiceTuning): boolean {
  const own = normalised(tuning);
  const base = normalised(defaultTuning());
  return (Object.keys(base) as (keyof typeof base)[]).some((field) => own[field] !== base[field]);
}

interface Compatibility {
  compatible_provider_ids?: string[];
  compatible_model_ids?: string[];
}

export function presetFitsModel(
  preset: Compatibility | null | undefined,
  model: Pick<VoiceModel, "provider_id" | "id"> | null | undefined,
): boolean {
  if (!preset || !model) return false;
  const providers = preset.compatible_provider_ids ?? [];
  const models = preset.compatible_model_ids ?? [];
  return (
    (providers.length === 0 || providers.includes(model.provider_id)) &&
    (models.length === 0 || models.includes(model.id))
  );
}
