// The voice-preset commands, called raw so a refusal arrives as an Error with a readable message.
import type { TtsVoicePreset, TtsVoicePresetInput, VoiceInfo } from "../bindings/types";
import { invoke } from "../lib/invoke";

export function commandError(command: string, reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string" && reason.length > 0) return new Error(reason);
  const message = (reason as { message?: unknown } | null)?.message;
  if (typeof message === "string" && message.length > 0) return new Error(message);
  try {
    const json = JSON.stringify(reason);
    if (json !== undefined) return new Error(json);
  } catch {
    // Not writable as JSON (a cycle, a BigInt): fall through to the command's own sentence.
  }
  return new Error(`TTS command '${command}' failed.`);
}

async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (reason) {
    throw commandError(command, reason);
  }
}

export const listVoicePresets = () => call<TtsVoicePreset[]>("list_tts_voice_presets");

/** A preset made with `activate` false is only saved: the app keeps speaking with its own. */
export const createVoicePreset = (input: TtsVoicePresetInput, activate = true) =>
  call<TtsVoicePreset>("create_tts_voice_preset", activate ? { input } : { input, activate });

export const updateVoicePreset = (presetId: string, input: TtsVoicePresetInput) =>
  call<TtsVoicePreset>("update_tts_voice_preset", { presetId, input });

export const deleteVoicePreset = (presetId: string) => call<void>("delete_tts_voice_preset", { presetId });

export const setActiveVoicePreset = (presetId: string) => call<void>("set_active_tts_voice_preset", { presetId });

export const previewVoicePreset = (presetId: string, previewText: string) =>
  call<unknown>("preview_tts_voice_preset", { presetId, previewText });

export const previewVoicePresetDraft = (input: TtsVoicePresetInput, previewText: string) =>
  call<unknown>("preview_tts_voice_preset_draft", { input, previewText });

export const prepareSidecarEngine = (providerId: string) => call<unknown>("prepare_sidecar_engine", { providerId });

/** Sent without the error wrapping: the caller sees the raw refusal. */
export const voicesForSelection = (providerId: string, modelId: string) =>
  invoke<VoiceInfo[]>("get_tts_voices_for_selection", { providerId, modelId });
