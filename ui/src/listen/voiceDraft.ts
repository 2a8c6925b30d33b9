// The voice Voice Design tunes: which model, voice and clone profile, and the preset it becomes.
import type { TtsVoicePresetInput } from "../bindings/types";
import { voiceAvatarGradient } from "../voices/avatarGradient";
import { defaultPresetDraft, defaultTuning } from "../voices/voicePresets";
import type { Voice, VoicePreset, VoiceTuning } from "../voices/voiceTypes";
import { presetInput, type Profile, type WorkspaceModel } from "./speechWorkspace";

export const AUTO_VOICE = "__auto__";
export const NO_PROFILE = "__none__";

export interface VoiceDraft {
  presetId: string | null;
  providerId: string;
  modelId: string;
  voiceId: string;
  voiceProfileId: string;
  tuning: VoiceTuning;
}

export function draftFromPreset(preset: VoicePreset | null): VoiceDraft {
  if (!preset) {
    const base = defaultPresetDraft();
    return {
      presetId: null,
      providerId: base.provider_id,
      modelId: base.model_id,
      voiceId: AUTO_VOICE,
      voiceProfileId: NO_PROFILE,
      tuning: defaultTuning(),
    };
  }
  return {
    presetId: preset.id,
    providerId: preset.provider_id,
    modelId: preset.model_id,
    voiceId: preset.voice_id ?? AUTO_VOICE,
    voiceProfileId: preset.voice_profile_id ?? NO_PROFILE,
    tuning: presetInput(preset).tuning,
  };
}

/** Tuning changes merged key by key, the overrides too. */
export function mergeTuning(tuning: VoiceTuning, change: Partial<VoiceTuning>): VoiceTuning {
  return {
    ...tuning,
    ...change,
    advanced_overrides: { ...tuning.advanced_overrides, ...(change.advanced_overrides ?? {}) },
  };
}

// These providers have one voice per model: the model id is the voice id.
export const modelIsVoice = (model: Pick<WorkspaceModel, "provider_id">) =>
  model.provider_id === "sherpa_pack" || model.provider_id === "qwen3_native";

export const isPresetModel = (preset: VoicePreset | null, model: WorkspaceModel | null) =>
  !!preset && !!model && preset.provider_id === model.provider_id && preset.model_id === model.id;

export interface DraftContext {
  draft: VoiceDraft;
  activePreset: VoicePreset | null;
  model: WorkspaceModel | null;
  voices: Voice[];
  profiles: Profile[];
}

const voiceOf = ({ draft, voices }: DraftContext) =>
  draft.voiceId === AUTO_VOICE ? null : (voices.find((v) => v.id === draft.voiceId) ?? null);
const profileOf = ({ draft, profiles, model }: DraftContext) =>
  model?.capabilities?.supports_voice_cloning && draft.voiceProfileId !== NO_PROFILE
    ? (profiles.find((p) => p.id === draft.voiceProfileId) ?? null)
    : null;

export function shownVoiceLabel(context: DraftContext, automatic: string): string {
  const { activePreset, model } = context;
  const profile = profileOf(context);
  if (profile) return profile.label;
  const voice = voiceOf(context);
  if (voice) return voice.label;
  if (model && (!isPresetModel(activePreset, model) || modelIsVoice(model))) return model.label;
  return activePreset?.voice_label_snapshot || automatic;
}

export function draftGradient({ draft }: DraftContext): string {
  const voice =
    draft.voiceId !== AUTO_VOICE ? draft.voiceId : draft.voiceProfileId !== NO_PROFILE ? draft.voiceProfileId : "auto";
  return voiceAvatarGradient(`${draft.providerId}::${draft.modelId}::${voice}`);
}

/** The preset the draft stands for, used for its preview and its save. */
export function draftInput(context: DraftContext): TtsVoicePresetInput | null {
  const { draft, activePreset, model } = context;
  if (!model) return null;
  const base = activePreset ? presetInput(activePreset) : defaultPresetDraft();
  const changed = !isPresetModel(activePreset, model);
  const single = modelIsVoice(model);
  const voice = voiceOf(context);
  const profile = profileOf(context);
  return {
    ...base,
    provider_id: model.provider_id,
    model_id: model.id,
    tuning: draft.tuning,
    voice_id: single ? model.id : draft.voiceId === AUTO_VOICE ? null : draft.voiceId,
    voice_profile_id:
      model.capabilities?.supports_voice_cloning && draft.voiceProfileId !== NO_PROFILE ? draft.voiceProfileId : null,
    voice_label_snapshot: profile?.label ?? voice?.label ?? (changed || single ? model.label : null),
    locale_snapshot: voice?.locale ?? (changed ? (model.locale ?? null) : base.locale_snapshot),
  };
}

/** The profile a draft keeps once its model is known: none without cloning, else one that fits. */
export function repairedProfile(context: DraftContext, fits: (profile: Profile) => boolean): string {
  const { draft, activePreset, model, profiles } = context;
  if (!model?.capabilities?.supports_voice_cloning) return NO_PROFILE;
  if (draft.voiceProfileId === NO_PROFILE) return NO_PROFILE;
  const current = profiles.find((p) => p.id === draft.voiceProfileId);
  if (current && fits(current)) return draft.voiceProfileId;
  const own = isPresetModel(activePreset, model)
    ? profiles.find((p) => p.id === activePreset?.voice_profile_id)
    : undefined;
  return own && fits(own) ? own.id : NO_PROFILE;
}

// Survives leaving the section for the rest of the page session.
let sessionDraft: VoiceDraft | null = null;
export const sessionVoiceDraft = () => sessionDraft;
export const keepVoiceDraft = (draft: VoiceDraft | null) => void (sessionDraft = draft);
