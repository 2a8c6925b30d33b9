// The state behind the voice sections: the speech platform, voices, presets and profiles, one
// status message, and the preset, preview and download operations. Each section owns one.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import type { TtsAdvancedControlDescriptor, TtsVoicePresetInput, TtsVoiceProfileDescriptor } from "../bindings/types";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";
import { translate } from "../stores/translate";
import { settingsStore, useSettings } from "../stores/useSettings";
import { useRefreshOnFocus } from "../voices/useRefreshOnFocus";
import { previewErrorText, previewPreparingText } from "../voices/previewTexts";
import { copyPresetFields, defaultTuning, presetFitsModel } from "../voices/voicePresets";
import * as presets from "../voices/voiceCommands";
import { dedupeVoiceModels, hubRepositoryOf, visibleVoiceProviders } from "../voices/voiceModels";
import type { Voice, VoiceModel, VoicePreset, VoiceProvider, VoiceTuning } from "../voices/voiceTypes";

export interface WorkspaceModel extends VoiceModel {
  description?: string | null;
  source_label?: string | null;
  license_label?: string | null;
  runtime?: { label?: string | null; engine_family?: string | null } | null;
  readiness_status?: string | null;
  readiness_issues?: string[];
  delivery_support?: VoiceModel["delivery_support"] & { advanced_controls?: TtsAdvancedControlDescriptor[] };
}

export interface WorkspaceProvider extends VoiceProvider {
  label?: string;
  source_kind?: string;
  runtime?: { label?: string | null } | null;
}

interface Platform {
  tts?: { providers?: WorkspaceProvider[]; models?: WorkspaceModel[] };
}

export type Profile = TtsVoiceProfileDescriptor;
export const DRAFT_PREVIEW_ID = "__draft__";
export type BusyProfileAction = "generate" | "improvement" | null;

type Result<D> = { status: "ok"; data: D } | { status: "error"; error: unknown };

const messageOf = (error: unknown, fallback: string) => {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
};

async function value<D>(call: Promise<Result<D>>): Promise<D> {
  const result = await call;
  if (result.status === "error") throw new Error(messageOf(result.error, ""));
  return result.data;
}

/** The saved preset as the input that saves it again. */
export const presetInput = (preset: VoicePreset): TtsVoicePresetInput => copyPresetFields(preset);

/** Changes merged into a preset, the tuning and its overrides key by key. */
export function mergePreset(
  preset: VoicePreset,
  changes: Partial<TtsVoicePresetInput> & { tuning?: Partial<VoiceTuning> },
): TtsVoicePresetInput {
  const base = presetInput(preset);
  const tuning = changes.tuning
    ? {
        ...base.tuning,
        ...changes.tuning,
        advanced_overrides: { ...base.tuning.advanced_overrides, ...(changes.tuning.advanced_overrides ?? {}) },
      }
    : base.tuning;
  return { ...base, ...changes, tuning };
}

export function activePresetOf(list: VoicePreset[], activeId: string | null | undefined): VoicePreset | null {
  return list.find((preset) => preset.id === activeId) ?? list[0] ?? null;
}

/** The id a model's download goes by: its hub repository, else its own id. */
export const downloadKeyOf = (model: WorkspaceModel) => hubRepositoryOf(model) ?? model.id;

export const modelOf = (
  models: WorkspaceModel[],
  providerId: string | null | undefined,
  modelId: string | null | undefined,
) => models.find((model) => model.provider_id === providerId && model.id === modelId) ?? null;

export function useSpeechWorkspace() {
  const { settings } = useSettings();
  const [platform, setPlatform] = useState<Platform | null>(null);
  const [voices, setVoices] = useState<Voice[]>([]);
  const [presetList, setPresets] = useState<VoicePreset[]>([]);
  const [profiles, setProfiles] = useState<Profile[]>([]);
  // The message and who set it: a list's success clears only that list's own failure, so a
  // reload started after an operation's message does not wipe it.
  const [status, setStatus] = useState<{ text: string; from: string } | null>(null);
  const statusMessage = status?.text ?? null;
  const setStatusMessage = useCallback(
    (text: string | null) => setStatus(text ? { text, from: "operation" } : null),
    [],
  );
  const [previewingPresetId, setPreviewing] = useState<string | null>(null);
  const [busyProfileAction, setBusyProfileAction] = useState<BusyProfileAction>(null);
  const [loading, setLoading] = useState({ platform: true, voices: true, profiles: true, presets: true });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  // Each list keeps the answer of its latest request, so overlapping reloads end on the last.
  const serial = useRef<Record<string, number>>({});
  const load = useCallback(
    <D>(
      name: keyof typeof loading,
      fetch: () => Promise<D>,
      apply: (data: D) => void,
      fallback: string,
      onError?: () => void,
    ) => {
      const ticket = (serial.current[name] = (serial.current[name] ?? 0) + 1);
      setLoading((state) => ({ ...state, [name]: true }));
      return fetch().then(
        (data) => {
          if (!mounted.current || serial.current[name] !== ticket) return;
          apply(data);
          setStatus((current) => (current?.from === name ? null : current));
          setLoading((state) => ({ ...state, [name]: false }));
        },
        (error) => {
          if (!mounted.current || serial.current[name] !== ticket) return;
          onError?.();
          setStatus({ text: messageOf(error, fallback), from: name });
          setLoading((state) => ({ ...state, [name]: false }));
        },
      );
    },
    [],
  );

  const loadPlatform = useCallback(
    () =>
      load(
        "platform",
        async () => JSON.parse(await value(commands.getModelPlatformOverviewJson())) as Platform,
        setPlatform,
        translate("listen.workspace.loadModelsFailed", "Failed to load TTS models"),
      ),
    [load],
  );
  const loadVoices = useCallback(
    () =>
      load(
        "voices",
        () => value(commands.getAvailableTtsVoices()),
        (list) => setVoices(list as Voice[]),
        "",
        () => setVoices([]),
      ),
    [load],
  );
  const refreshProfiles = useCallback(
    () =>
      load(
        "profiles",
        () => value(commands.listTtsVoiceProfiles()),
        setProfiles,
        translate("listen.workspace.loadProfilesFailed", "Failed to load voice clones"),
      ),
    [load],
  );
  const loadPresets = useCallback(
    () =>
      load(
        "presets",
        presets.listVoicePresets,
        setPresets,
        translate("listen.workspace.loadPresetsFailed", "Failed to load voice presets"),
      ),
    [load],
  );

  const refreshAll = useCallback(async () => {
    await settingsStore().refreshSettings();
    await Promise.all([loadPlatform(), loadVoices(), refreshProfiles(), loadPresets()]);
  }, [loadPlatform, loadVoices, refreshProfiles, loadPresets]);

  const settingsLoaded = settings !== null && settings !== undefined;
  const ttsEnabled = settings?.tts_enabled ?? false;
  useEffect(() => {
    if (settingsLoaded) void refreshAll();
    // Reloads on the first settings and on every change of speech output.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settingsLoaded, ttsEnabled]);
  useRefreshOnFocus(() => void refreshAll(), 0);
  useShellEvent("external-model-storage-changed", () => void loadPlatform());

  const allProviders = useMemo(
    () => visibleVoiceProviders(platform?.tts?.providers ?? [], platform?.tts?.models ?? []) as WorkspaceProvider[],
    [platform],
  );
  const allModels = useMemo(() => {
    const shown = new Set(allProviders.map((provider) => provider.id));
    return dedupeVoiceModels(
      (platform?.tts?.models ?? []).filter((model) => shown.has(model.provider_id)),
    ) as WorkspaceModel[];
  }, [platform, allProviders]);
  const activePreset = useMemo(
    () => activePresetOf(presetList, settings?.tts_active_preset_id),
    [presetList, settings?.tts_active_preset_id],
  );
  const activeModel = activePreset ? modelOf(allModels, activePreset.provider_id, activePreset.model_id) : null;
  const activeProvider = activePreset
    ? (allProviders.find((provider) => provider.id === activePreset.provider_id) ?? null)
    : null;
  const cloneCapableModels = useMemo(
    () => allModels.filter((model) => model.capabilities?.supports_voice_cloning),
    [allModels],
  );

  const setActivePreset = useCallback(
    async (presetId: string) => {
      await presets.setActiveVoicePreset(presetId).catch(() => undefined);
      await refreshAll();
    },
    [refreshAll],
  );

  const updateActivePreset = useCallback(
    async (changes: Partial<TtsVoicePresetInput> & { tuning?: Partial<VoiceTuning> }) => {
      if (!activePreset) return;
      await presets.updateVoicePreset(activePreset.id, mergePreset(activePreset, changes)).catch(() => undefined);
      await refreshAll();
    },
    [activePreset, refreshAll],
  );

  const removePreset = useCallback(
    async (presetId: string) => {
      try {
        await presets.deleteVoicePreset(presetId);
      } catch (error) {
        toast.error(messageOf(error, translate("listen.myVoices.deleteFailed", "Could not delete voice.")));
      }
      await refreshAll();
    },
    [refreshAll],
  );

  // The downloads this workspace started, by the id their progress events carry, with whether
  // the model is to be used once it is in place. Each one's banner goes when it ends.
  const started = useRef(new Map<string, { model: WorkspaceModel; use: boolean }>());
  const showDownloadStarted = useCallback(
    (model: WorkspaceModel, text: string) => setStatus({ text, from: `download:${downloadKeyOf(model)}` }),
    [],
  );

  /** "download started" when a download was started, else nothing. */
  const ensureDownloaded = useCallback(
    async (model: WorkspaceModel | null, use = false): Promise<"download started" | null> => {
      if (!model || !model.downloadable || model.installed) return null;
      const repository = hubRepositoryOf(model);
      await value(repository ? commands.downloadTtsHfModel(repository) : commands.downloadTtsPack(model.id));
      started.current.set(downloadKeyOf(model), { model, use });
      return "download started";
    },
    [],
  );

  // Makes the model the one speech output uses, turning speech output on first.
  const selectModel = useCallback(
    async (providerId: string, modelId: string) => {
      if (!settingsStore().getSnapshot().settings?.tts_enabled)
        await settingsStore().updateSetting("tts_enabled", true);
      await value(commands.setTtsPlatformSelection(providerId, modelId));
      await refreshAll();
    },
    [refreshAll],
  );

  useShellEvent<{ repo_id?: string; stage?: string; phase?: string; error?: string | null }>(
    "tts-hf-download-progress",
    ({ payload }) => {
      const stage = payload?.stage ?? payload?.phase;
      if (!payload?.repo_id || (stage !== "complete" && stage !== "failed")) return;
      const from = `download:${payload.repo_id}`;
      const failure = stage === "failed" ? (payload.error ?? "") : "";
      setStatus((current) =>
        current?.from !== from ? current : failure ? { text: failure, from: "operation" } : null,
      );
      const download = started.current.get(payload.repo_id);
      started.current.delete(payload.repo_id);
      if (stage === "complete" && download?.use) {
        selectModel(download.model.provider_id, download.model.id).catch((error) =>
          setStatusMessage(messageOf(error, "")),
        );
      }
    },
  );

  const runPreview = useCallback(
    async (id: string, model: WorkspaceModel | null, send: () => Promise<unknown>, fallback: string) => {
      setPreviewing(id);
      try {
        if ((await ensureDownloaded(model)) && model) {
          showDownloadStarted(
            model,
            translate(
              "listen.workspace.previewDownloadStarted",
              "{{modelName}} download started. Preview will be available after it finishes.",
              { modelName: model.label },
            ),
          );
          await refreshAll();
          return;
        }
        if (model && model.source_kind === "runtime" && model.readiness_status === "downloaded") {
          setStatusMessage(previewPreparingText(model));
          await value(commands.prepareSidecarEngine(model.provider_id));
          await loadPlatform();
        }
        await send();
        setStatusMessage(null);
      } catch (error) {
        const shown = error instanceof Error && error.message ? error : new Error(fallback);
        setStatusMessage(model ? previewErrorText(shown, model, fallback) : shown.message);
      } finally {
        if (mounted.current) setPreviewing(null);
      }
    },
    [ensureDownloaded, showDownloadStarted, refreshAll, loadPlatform, setStatusMessage],
  );

  const previewPreset = useCallback(
    (presetId: string, text: string) => {
      const preset = presetList.find((p) => p.id === presetId);
      const model = preset ? modelOf(allModels, preset.provider_id, preset.model_id) : null;
      return runPreview(
        presetId,
        model,
        () => presets.previewVoicePreset(presetId, text),
        translate("listen.workspace.previewFailed", "Failed to preview voice preset"),
      );
    },
    [presetList, allModels, runPreview],
  );

  const previewPresetDraft = useCallback(
    (input: TtsVoicePresetInput, text: string) =>
      runPreview(
        DRAFT_PREVIEW_ID,
        modelOf(allModels, input.provider_id, input.model_id),
        () => presets.previewVoicePresetDraft(input, text),
        translate("listen.workspace.draftPreviewFailed", "Failed to preview voice preset draft"),
      ),
    [allModels, runPreview],
  );

  const activateModel = useCallback(
    async (providerId: string, modelId: string) => {
      const model = modelOf(allModels, providerId, modelId);
      if ((await ensureDownloaded(model, true)) && model) {
        showDownloadStarted(
          model,
          translate(
            "listen.workspace.downloadStartedThenUsed",
            "{{modelName}} download started. Wim Dax uses it once it is downloaded.",
            { modelName: model.label },
          ),
        );
        await refreshAll();
        return;
      }
      await selectModel(providerId, modelId);
    },
    [allModels, ensureDownloaded, showDownloadStarted, refreshAll, selectModel],
  );

  const createPresetFromProfile = useCallback(
    async (profile: Profile, model: WorkspaceModel | null) => {
      if (!model || !presetFitsModel(profile, model)) {
        throw new Error(
          translate(
            "listen.workspace.chooseCloneModel",
            "Choose a clone-capable target model before creating a clone preset.",
          ),
        );
      }
      const tuning = activePreset ? presetInput(activePreset).tuning : defaultTuning();
      const created = await presets.createVoicePreset({
        label: profile.label,
        provider_id: model.provider_id,
        model_id: model.id,
        voice_id: null,
        voice_profile_id: profile.id,
        voice_label_snapshot: profile.label,
        locale_snapshot: null,
        tuning,
      });
      await refreshAll();
      return created;
    },
    [activePreset, refreshAll],
  );

  const stopPreview = useCallback(async () => {
    const result = await commands.ttsStop();
    if (result.status === "error") setStatusMessage(messageOf(result.error, ""));
  }, [setStatusMessage]);

  return {
    settings,
    platform,
    voices,
    presets: presetList,
    profiles,
    statusMessage,
    setStatusMessage,
    previewingPresetId,
    busyProfileAction,
    setBusyProfileAction,
    loading,
    ttsEnabled,
    allProviders,
    visibleProviders: allProviders,
    allModels,
    visibleModels: allModels,
    activePreset,
    activeModel,
    activeProvider,
    cloneCapableModels,
    refreshAll,
    refreshProfiles,
    loadPlatform,
    setActivePreset,
    updateActivePreset,
    removePreset,
    ensureDownloaded,
    previewPreset,
    previewPresetDraft,
    activateModel,
    createPresetFromProfile,
    stopPreview,
  };
}

export type SpeechWorkspace = ReturnType<typeof useSpeechWorkspace>;
export { messageOf, value };
