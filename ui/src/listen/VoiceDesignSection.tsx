// Voice Design: the saved voices and a tuning bench that previews a draft voice and saves it as a
// new preset.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { SegmentedControl } from "../components/SegmentedControl";
import { openModelHubAt } from "../utils/modelHub";
import { voiceAvatarGradient } from "../voices/avatarGradient";
import { previewSampleText } from "../voices/previewTexts";
import { defaultTuning, hasCustomTuning, presetFitsModel } from "../voices/voicePresets";
import * as presets from "../voices/voiceCommands";
import { isVoiceModelReady, pickVoiceModel } from "../voices/voiceModels";
import type { Voice } from "../voices/voiceTypes";
import { MyVoicesList, StatusLine } from "./MyVoicesList";
import {
  messageOf,
  useSpeechWorkspace,
  DRAFT_PREVIEW_ID,
  type Profile,
  type SpeechWorkspace,
  type WorkspaceModel,
} from "./speechWorkspace";
import { readDraft, writeDraft } from "./storedDraft";
import { TuningPanel } from "./TuningPanel";
import { VoiceBrowserDialog, type PickedVoice } from "./VoiceBrowserDialog";
import {
  AUTO_VOICE,
  NO_PROFILE,
  draftFromPreset,
  draftGradient,
  draftInput,
  isPresetModel,
  keepVoiceDraft,
  mergeTuning,
  modelIsVoice,
  repairedProfile,
  sessionVoiceDraft,
  shownVoiceLabel,
  type VoiceDraft,
} from "./voiceDraft";
import "./listen.css";

export const CREATE_VOICE_DRAFT_KEY = "wim-dax-create-voice-draft-v1";
const DRAFT_NAME = "Create Speech";

export interface StoredCreateVoiceDraft extends Record<string, unknown> {
  saveProfileNameDraft: string;
  previewTextDraft: string;
  modelSearchQuery: string;
  createVoiceTool: "my-voices" | "tuning";
}

export function readCreateVoiceDraft(): StoredCreateVoiceDraft {
  const stored = readDraft<StoredCreateVoiceDraft>(
    CREATE_VOICE_DRAFT_KEY,
    {
      saveProfileNameDraft: "",
      previewTextDraft: previewSampleText("en"),
      modelSearchQuery: "",
      createVoiceTool: "my-voices",
    },
    DRAFT_NAME,
  );
  if (stored.createVoiceTool !== "my-voices" && stored.createVoiceTool !== "tuning")
    stored.createVoiceTool = "my-voices";
  return stored;
}

/** The voices of a model: the workspace's for the active model, none for one-voice models, else asked. */
function useModelVoices(workspace: SpeechWorkspace, model: WorkspaceModel | null): Voice[] {
  const [voices, setVoices] = useState<Voice[]>([]);
  const own = isPresetModel(workspace.activePreset, model);
  useEffect(() => {
    if (!model || own || modelIsVoice(model)) return setVoices([]);
    let current = true;
    presets.voicesForSelection(model.provider_id, model.id).then(
      (list) => current && setVoices(list as Voice[]),
      () => current && setVoices([]),
    );
    return () => void (current = false);
  }, [model, own]);
  if (own) return workspace.voices;
  return voices;
}

function useVoiceDraft(workspace: SpeechWorkspace) {
  const { activePreset } = workspace;
  const [draft, setDraftState] = useState<VoiceDraft>(() => {
    const kept = sessionVoiceDraft();
    return kept && kept.presetId === (activePreset?.id ?? null) ? kept : draftFromPreset(activePreset);
  });
  const setDraft = useCallback((change: (draft: VoiceDraft) => VoiceDraft) => {
    setDraftState((current) => {
      const next = change(current);
      keepVoiceDraft(next);
      return next;
    });
  }, []);
  // A draft belongs to the preset it started from; another active preset starts a new one.
  useEffect(() => {
    if (!activePreset) return;
    setDraft((current) => {
      if (current.presetId === activePreset.id) return current;
      const kept = sessionVoiceDraft();
      return kept?.presetId === activePreset.id ? kept : draftFromPreset(activePreset);
    });
  }, [activePreset, setDraft]);
  return [draft, setDraft] as const;
}

function SaveTunedVoiceDialog({
  name,
  onName,
  canSave,
  onSave,
  onClose,
}: {
  name: string;
  onName: (name: string) => void;
  canSave: boolean;
  onSave: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const title = t("listen.voiceDesign.saveTuned", { defaultValue: "Save Tuned Voice" });
  return (
    <ModalFrame
      label={title}
      className="listen-dialog"
      initialFocus="#tuned-voice-name"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h2>{title}</h2>
      <p className="listen-note">
        {t("listen.voiceDesign.saveTunedLead", {
          defaultValue: "Name these tuned voice settings so you can reuse them.",
        })}
      </p>
      <label className="listen-field">
        {t("listen.voiceDesign.tunedName", { defaultValue: "Tuned voice name" })}
        <input
          id="tuned-voice-name"
          value={name}
          placeholder={t("listen.voiceDesign.tunedNamePlaceholder", { defaultValue: "Name this saved voice" })}
          onChange={(event) => onName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && canSave) onSave();
          }}
        />
      </label>
      <div className="listen-dialog__actions">
        <ActionButton variant="secondary" onClick={onClose}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={!canSave} onClick={onSave}>
          {title}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

interface ProfileDialogProps {
  profiles: Profile[];
  loading: boolean;
  selected: string;
  onChoose: (id: string) => void;
  onClose: () => void;
}

function CloneProfileDialog({ profiles, loading, selected, onChoose, onClose }: ProfileDialogProps) {
  const { t } = useTranslation();
  const heading = t("listen.voiceDesign.profileHeading", {
    defaultValue: "Choose a cloned voice profile for the selected model.",
  });
  const option = (id: string, label: string, detail: string, avatar?: string) => (
    <button
      key={id}
      type="button"
      role="radio"
      aria-checked={selected === id}
      className="listen-option"
      onClick={() => onChoose(id)}
    >
      {avatar && <span className="listen-avatar" style={{ background: avatar }} />}
      <span>
        <strong>{label}</strong>
        <span className="listen-note"> {detail}</span>
      </span>
      {selected === id && <span aria-hidden="true">✓</span>}
    </button>
  );
  return (
    <ModalFrame
      label={heading}
      className="listen-dialog"
      initialFocus=".listen-option"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h2>{heading}</h2>
      <div role="radiogroup" aria-label={heading} className="listen-section">
        {option(
          NO_PROFILE,
          t("listen.voiceDesign.noProfile", { defaultValue: "No clone profile" }),
          t("listen.voiceDesign.noProfileDetail", { defaultValue: "Use the model voice without a clone." }),
        )}
        {loading ? (
          <p className="listen-note">
            {t("listen.voiceDesign.loadingProfiles", { defaultValue: "Loading clone profiles…" })}
          </p>
        ) : profiles.length === 0 ? (
          <p className="listen-note">
            {t("listen.voiceDesign.noMatchingProfiles", {
              defaultValue: "No clone profiles match this model yet. Create one in Voice Cloning.",
            })}
          </p>
        ) : (
          profiles.map((profile) =>
            option(
              profile.id,
              profile.ready
                ? profile.label
                : t("listen.voiceDesign.needsAudio", {
                    defaultValue: "{{profile}} (Needs audio)",
                    profile: profile.label,
                  }),
              profile.ready
                ? (profile.description ?? "")
                : t("listen.voiceDesign.needsAudioDetail", {
                    defaultValue: "Add reference audio in Voice Cloning to use this profile.",
                  }),
              voiceAvatarGradient(profile.id),
            ),
          )
        )}
      </div>
    </ModalFrame>
  );
}

function SetupCard({ workspace }: { workspace: SpeechWorkspace }) {
  const { t } = useTranslation();
  const checking = workspace.loading.platform;
  return (
    <div className="listen-section">
      <StatusLine text={workspace.statusMessage} />
      <section className="listen-card" data-testid="voice-design-setup">
        <h3>
          {checking
            ? t("listen.voiceDesign.checking", { defaultValue: "Checking voice models" })
            : t("listen.voiceDesign.setUp", { defaultValue: "Set up a voice model first" })}
        </h3>
        <p className="listen-note">
          {checking
            ? t("listen.voiceDesign.checkingDetail", {
                defaultValue: "Wim Dax is loading the voice catalog and saved voices.",
              })
            : t("listen.voiceDesign.setUpDetail", {
                defaultValue:
                  "Voice Design needs a runnable TTS model and a saved voice before tuning, cloning, or previewing voices.",
              })}
        </p>
        <div className="listen-toolbar">
          <ActionButton
            variant="secondary"
            disabled={workspace.loading.platform || workspace.loading.presets}
            onClick={() => void workspace.refreshAll()}
          >
            {t("listen.voiceDesign.refresh", { defaultValue: "Refresh" })}
          </ActionButton>
          <ActionButton onClick={() => void openModelHubAt("tts")}>
            {t("listen.voiceDesign.openModels", { defaultValue: "Open Voice Models" })}
          </ActionButton>
        </div>
      </section>
    </div>
  );
}

export function ListenVoiceDesignSection() {
  const workspace = useSpeechWorkspace();
  const { t } = useTranslation();
  const { activePreset } = workspace;
  const [stored, setStored] = useState(readCreateVoiceDraft);
  const store = (change: Partial<StoredCreateVoiceDraft>) =>
    setStored((current) => {
      const next = { ...current, ...change };
      writeDraft(CREATE_VOICE_DRAFT_KEY, next, DRAFT_NAME);
      return next;
    });
  const [draft, setDraft] = useVoiceDraft(workspace);
  const [dialog, setDialog] = useState<"save" | "profile" | "voices" | null>(null);

  const runnable = useMemo(() => workspace.visibleModels.filter(isVoiceModelReady), [workspace.visibleModels]);
  const model = useMemo(
    () => (runnable.length ? pickVoiceModel(runnable, draft.providerId, draft.modelId) : null) as WorkspaceModel | null,
    [runnable, draft.providerId, draft.modelId],
  );
  const voices = useModelVoices(workspace, model);
  const fitting = useMemo(
    () => workspace.profiles.filter((p) => presetFitsModel(p, model)),
    [workspace.profiles, model],
  );
  const canClone = !!model?.capabilities?.supports_voice_cloning;

  // A model chosen other than through the voice browser starts on the preset's voice or the automatic one.
  const pickedVoice = useRef(false);
  const modelKey = model ? `${model.provider_id}::${model.id}` : "";
  const lastModelKey = useRef(modelKey);
  useEffect(() => {
    if (lastModelKey.current === modelKey) return;
    const first = lastModelKey.current === "";
    lastModelKey.current = modelKey;
    // The first model known after loading is the draft's own, not a change.
    if (first) return;
    if (pickedVoice.current) {
      pickedVoice.current = false;
      return;
    }
    const own = isPresetModel(activePreset, model);
    setDraft((current) => ({ ...current, voiceId: own ? (activePreset?.voice_id ?? AUTO_VOICE) : AUTO_VOICE }));
  }, [modelKey, activePreset, model, setDraft]);

  const context = { draft, activePreset, model, voices, profiles: workspace.profiles };
  const profileId = repairedProfile(context, (p) => presetFitsModel(p, model));
  useEffect(() => {
    if (!model || workspace.loading.profiles) return;
    if (profileId !== draft.voiceProfileId) setDraft((current) => ({ ...current, voiceProfileId: profileId }));
    if (!canClone && dialog === "profile") setDialog(null);
  }, [profileId, draft.voiceProfileId, model, canClone, dialog, workspace.loading.profiles, setDraft]);

  const tuned = hasCustomTuning(draft.tuning);
  useEffect(() => {
    if (!tuned && dialog === "save") setDialog(null);
  }, [tuned, dialog]);

  if (!workspace.settings) return null;
  if (!activePreset || runnable.length === 0) return <SetupCard workspace={workspace} />;

  const input = draftInput(context);
  const automatic = t("listen.createVoices.automaticVoice", { defaultValue: "Automatic voice" });
  const previewing = workspace.previewingPresetId === DRAFT_PREVIEW_ID;
  const preview = () => {
    if (previewing) return void workspace.stopPreview();
    if (!workspace.ttsEnabled || !input) return;
    void workspace.previewPresetDraft(input, stored.previewTextDraft.trim() || previewSampleText("en"));
  };
  const canSave = workspace.ttsEnabled && stored.saveProfileNameDraft.trim() !== "" && !!input;
  const save = async () => {
    if (!input) return;
    try {
      await presets.createVoicePreset({ ...input, label: stored.saveProfileNameDraft.trim() });
      await workspace.refreshAll();
      store({ saveProfileNameDraft: "" });
      setDialog(null);
    } catch (error) {
      workspace.setStatusMessage(
        messageOf(error, t("listen.voiceDesign.saveFailed", { defaultValue: "Failed to save voice preset" })),
      );
    }
  };
  const chooseProfile = (id: string) => {
    setDraft((current) => ({ ...current, voiceProfileId: id }));
    setDialog(null);
    if (!isPresetModel(activePreset, model)) return;
    const profile = workspace.profiles.find((p) => p.id === id);
    void workspace.updateActivePreset({
      voice_profile_id: id === NO_PROFILE ? null : id,
      voice_label_snapshot: profile ? profile.label : activePreset.voice_label_snapshot,
    });
  };
  const pickVoice = (picked: PickedVoice) => {
    const target = runnable.find((m) => m.provider_id === picked.providerId && m.id === picked.modelId) ?? null;
    pickedVoice.current = `${picked.providerId}::${picked.modelId}` !== modelKey;
    setDraft((current) => ({
      ...current,
      providerId: picked.providerId,
      modelId: picked.modelId,
      voiceId: picked.voice?.id ?? AUTO_VOICE,
    }));
    setDialog(null);
    workspace.setStatusMessage(null);
    if (isPresetModel(activePreset, target)) {
      void workspace.updateActivePreset({
        voice_id: picked.voice?.id ?? null,
        voice_label_snapshot: picked.voice?.label ?? null,
        locale_snapshot: picked.voice?.locale ?? null,
      });
    }
  };
  const currentProfile = workspace.profiles.find((p) => p.id === draft.voiceProfileId);
  const profileLabel = currentProfile?.label ?? t("listen.voiceDesign.noProfile", { defaultValue: "No clone profile" });

  return (
    <div className="listen-section" data-section-body="voice-design">
      <div className="listen-toolbar">
        <SegmentedControl
          ariaLabel={t("listen.voiceDesign.tools", { defaultValue: "Voice Design tools" })}
          value={stored.createVoiceTool}
          onChange={(value) => store({ createVoiceTool: value as StoredCreateVoiceDraft["createVoiceTool"] })}
          items={[
            { value: "my-voices", label: t("listen.myVoices.title", { defaultValue: "My Voices" }) },
            { value: "tuning", label: t("listen.tuning.title", { defaultValue: "Tuning" }) },
          ]}
        />
        <span className="listen-toolbar__end">
          {tuned && (
            <ActionButton variant="primary-soft" size="sm" onClick={() => setDialog("save")}>
              {t("listen.voiceDesign.saveTuned", { defaultValue: "Save Tuned Voice" })}
            </ActionButton>
          )}
          <ActionButton
            variant="secondary"
            size="sm"
            disabled={!workspace.ttsEnabled || !canClone}
            aria-label={t("listen.voiceDesign.cloneProfileLabel", {
              defaultValue: "Clone profile: {{profile}}",
              profile: profileLabel,
            })}
            title={
              canClone
                ? profileLabel
                : t("listen.voiceDesign.noCloning", {
                    defaultValue: "The selected model does not support voice cloning.",
                  })
            }
            onClick={() => setDialog("profile")}
          >
            {t("listen.voiceDesign.cloneProfile", { defaultValue: "Clone Profile" })}
          </ActionButton>
          <ActionButton variant="secondary" size="sm" onClick={() => setDialog("voices")}>
            {t("listen.voiceDesign.voices", { defaultValue: "Voices" })}
          </ActionButton>
        </span>
      </div>
      {stored.createVoiceTool === "my-voices" ? (
        <MyVoicesList workspace={workspace} />
      ) : (
        <>
          <StatusLine text={workspace.statusMessage} />
          <TuningPanel
            model={model}
            tuning={draft.tuning}
            voiceLabel={shownVoiceLabel(context, automatic)}
            gradient={draftGradient(context)}
            previewing={previewing}
            disabled={!workspace.ttsEnabled}
            onChange={(change) => setDraft((current) => ({ ...current, tuning: mergeTuning(current.tuning, change) }))}
            onReset={() => setDraft((current) => ({ ...current, tuning: defaultTuning() }))}
            onPreview={preview}
          />
        </>
      )}
      {dialog === "save" && (
        <SaveTunedVoiceDialog
          name={stored.saveProfileNameDraft}
          onName={(name) => store({ saveProfileNameDraft: name })}
          canSave={canSave}
          onSave={() => void save()}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === "profile" && (
        <CloneProfileDialog
          profiles={fitting}
          loading={workspace.loading.profiles}
          selected={draft.voiceProfileId}
          onChoose={chooseProfile}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === "voices" && (
        <VoiceBrowserDialog
          workspace={workspace}
          models={runnable}
          current={{
            providerId: model?.provider_id ?? "",
            modelId: model?.id ?? "",
            voiceId: draft.voiceId === AUTO_VOICE ? null : draft.voiceId,
          }}
          search={stored.modelSearchQuery}
          onSearch={(query) => store({ modelSearchQuery: query })}
          onPick={pickVoice}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
}
