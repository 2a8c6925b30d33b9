// The saved voice presets and the listed voices the Reader offers, and the preset a chosen voice
// becomes.
import { useCallback, useEffect, useMemo, useState } from "react";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";
import { createVoicePreset, listVoicePresets, voicesForSelection } from "../voices/voiceCommands";
import { isVoiceModelReady } from "../voices/voiceModels";
import { defaultTuning } from "../voices/voicePresets";
import { buildVoiceRows, sortVoiceRows, voiceModelKey } from "../voices/voiceRows";
import type { Voice, VoiceModel, VoicePreset, VoiceRow } from "../voices/voiceTypes";
import { presetLabel } from "./readerPlayer";

export const LAST_VOICE_KEY = "wimdax:reader-last-document-voice:v1";

export function readLastVoice(): string | null {
  try {
    return localStorage.getItem(LAST_VOICE_KEY) || null;
  } catch {
    return null;
  }
}

/** Stores the voice chosen last for documents; an empty choice forgets it. */
export function writeLastVoice(presetId: string | null): void {
  try {
    if (presetId) localStorage.setItem(LAST_VOICE_KEY, presetId);
    else localStorage.removeItem(LAST_VOICE_KEY);
  } catch {
    // The next document then starts with the app's voice.
  }
}

/** The first of the candidate, the last document voice and the app's active preset that exists; else the first preset. */
export function resolvePreset(
  candidate: string | null | undefined,
  presets: VoicePreset[],
  lastVoice: string | null,
  activePreset: string | null | undefined,
): string | null {
  for (const id of [candidate, lastVoice, activePreset])
    if (id && presets.some((preset) => preset.id === id)) return id;
  return presets[0]?.id ?? null;
}

async function readTtsModels(): Promise<VoiceModel[]> {
  const result = await commands.getModelPlatformOverviewJson();
  if (result.status === "error") throw new Error(String(result.error));
  const models = (JSON.parse(result.data) as { tts?: { models?: VoiceModel[] } })?.tts?.models;
  return Array.isArray(models) ? models : [];
}

export interface ReaderVoices {
  presets: VoicePreset[];
  models: VoiceModel[];
  rows: VoiceRow[];
  presetFor: (row: VoiceRow) => Promise<string>;
}

export function useReaderVoices(): ReaderVoices {
  const [presets, setPresets] = useState<VoicePreset[]>([]);
  const [models, setModels] = useState<VoiceModel[]>([]);
  const [voices, setVoices] = useState<Record<string, Voice[]>>({});

  const loadPresets = useCallback(async () => {
    try {
      setPresets(await listVoicePresets());
    } catch (error) {
      console.error("Failed to load voice presets:", error);
    }
  }, []);

  useEffect(() => {
    void loadPresets();
    readTtsModels()
      .then(setModels)
      .catch((error) => console.error("Failed to load TTS models for voice catalog:", error));
  }, [loadPresets]);

  useShellEvent("external-model-storage-changed", () => {
    readTtsModels()
      .then(setModels)
      .catch((error) => console.error("Failed to refresh TTS models after storage change:", error));
  });

  // Each ready model's voices are asked for once.
  useEffect(() => {
    for (const model of models.filter(isVoiceModelReady)) {
      const key = voiceModelKey(model);
      if (key in voices) continue;
      setVoices((before) => ({ ...before, [key]: before[key] ?? [] }));
      voicesForSelection(model.provider_id, model.id)
        .then((list) => setVoices((before) => ({ ...before, [key]: Array.isArray(list) ? list : [] })))
        .catch(() => {});
    }
  }, [models, voices]);

  const rows = useMemo(() => sortVoiceRows(buildVoiceRows(models.filter(isVoiceModelReady), voices)), [models, voices]);

  const presetFor = useCallback(
    async (row: VoiceRow) => {
      const same = presets.find(
        (preset) =>
          preset.provider_id === row.providerId &&
          preset.model_id === row.modelId &&
          preset.voice_id === row.voiceId &&
          !preset.voice_profile_id,
      );
      if (same) return same.id;
      const made = await createVoicePreset({
        label: presetLabel(row.modelLabel, row.voiceId === null ? null : row.voiceLabel),
        provider_id: row.providerId,
        model_id: row.modelId,
        voice_id: row.voiceId,
        voice_profile_id: null,
        voice_label_snapshot: row.voiceLabel || row.modelLabel,
        locale_snapshot: row.locale,
        tuning: defaultTuning(),
      });
      setPresets((before) => [...before, made]);
      void loadPresets();
      return made.id;
    },
    [presets, loadPresets],
  );

  return { presets, models, rows, presetFor };
}
