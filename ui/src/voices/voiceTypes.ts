// The shapes of the shell's speech models, voices and presets as the voice pages use them.
import type { CapabilityFlags, TtsDeliverySupport, TtsVoicePreset, TtsVoiceTuningSettings } from "../bindings/types";

export interface VoiceModel {
  provider_id: string;
  id: string;
  label: string;
  locale?: string | null;
  supported_languages?: string[];
  source_kind?: string;
  source_url?: string | null;
  downloadable?: boolean;
  installed?: boolean;
  runnable?: boolean;
  selected?: boolean;
  active?: boolean;
  storage_location?: string | null;
  capabilities?: Partial<CapabilityFlags>;
  delivery_support?: Partial<TtsDeliverySupport>;
}

export interface VoiceProvider {
  id: string;
  available: boolean;
}

export interface Voice {
  id: string;
  label: string;
  locale?: string | null;
}

export type VoicePreset = TtsVoicePreset;
export type VoiceTuning = TtsVoiceTuningSettings;

export interface VoiceCapabilities {
  supportsExpressions: boolean;
  supportsPrompts: boolean;
}

export type VoiceGender = "female" | "male";

export interface VoiceRow {
  id: string;
  providerId: string;
  modelId: string;
  modelLabel: string;
  voiceId: string | null;
  voiceLabel: string;
  locale: string | null;
  language: string | null;
  accent: string | null;
  countryFlag: string;
  gender: VoiceGender | null;
  description: string;
  avatarGradient: string;
  capabilities: VoiceCapabilities;
  searchText: string;
}
