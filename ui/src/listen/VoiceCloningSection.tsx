// Voice cloning: a reference WAV (chosen, dropped or recorded) and a name become a voice profile
// with its sample and a saved voice that uses it; dictations can keep improving a profile.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { InlineConfirm } from "../components/InlineConfirm";
import { ModalFrame } from "../components/ModalFrame";
import { openFileDialog, saveFileDialog } from "../components/nativeDialogs";
import { useWindowFileDrop } from "../lib/windowFileDrop";
import { voiceAvatarGradient } from "../voices/avatarGradient";
import { presetFitsModel } from "../voices/voicePresets";
import { fileNameOfPath, isVoiceModelReady } from "../voices/voiceModels";
import { StatusLine } from "./MyVoicesList";
import { modelKey, SectionModelsDialog, useModelDownloads } from "./SectionModelsDialog";
import {
  messageOf,
  useSpeechWorkspace,
  value,
  type Profile,
  type SpeechWorkspace,
  type WorkspaceModel,
} from "./speechWorkspace";
import { readDraft, writeDraft } from "./storedDraft";
import "./listen.css";

export const VOICE_CLONING_DRAFT_KEY = "wim-dax-voice-cloning-draft-v1";
const DRAFT_NAME = "Voice Cloning";
const NONE = "__none__";
const WAV_FILTER = [{ name: "WAV audio", extensions: ["wav"] }];

export interface VoiceCloningDraft extends Record<string, unknown> {
  selectedCloneModelValue: string;
  selectedProfileId: string;
  modelSearchQuery: string;
  referenceAudioPathDraft: string;
  referenceTranscriptDraft: string;
  profileNameDraft: string;
  profileDescriptionDraft: string;
}

export const readVoiceCloningDraft = () =>
  readDraft<VoiceCloningDraft>(
    VOICE_CLONING_DRAFT_KEY,
    {
      selectedCloneModelValue: NONE,
      selectedProfileId: NONE,
      modelSearchQuery: "",
      referenceAudioPathDraft: "",
      referenceTranscriptDraft: "",
      profileNameDraft: "",
      profileDescriptionDraft: "",
    },
    DRAFT_NAME,
  );

export const isWavPath = (path: string) => /\.wav$/i.test(path);

/** The stored choice while usable, else the active model when it clones, else the first usable one. */
export function chosenCloneModel(
  usable: WorkspaceModel[],
  stored: string,
  active: WorkspaceModel | null,
): WorkspaceModel | null {
  const kept = stored !== NONE ? usable.find((m) => modelKey(m) === stored) : undefined;
  if (kept) return kept;
  if (active && usable.some((m) => modelKey(m) === modelKey(active))) return active;
  return usable[0] ?? null;
}

function useStoredDraft() {
  const [draft, setDraft] = useState(readVoiceCloningDraft);
  const update = (change: Partial<VoiceCloningDraft>) =>
    setDraft((current) => {
      const next = { ...current, ...change };
      writeDraft(VOICE_CLONING_DRAFT_KEY, next, DRAFT_NAME);
      return next;
    });
  return [draft, update] as const;
}

/** Stops a capture still running when the section goes away. */
export function useCaptureStopOnLeave(recording: boolean) {
  const running = useRef(recording);
  running.current = recording;
  useEffect(
    () => () => {
      if (running.current) void commands.convoStopAudioCapture();
    },
    [],
  );
}

function ImprovementCard({ workspace, profiles }: { workspace: SpeechWorkspace; profiles: Profile[] }) {
  const { t } = useTranslation();
  const [clearing, setClearing] = useState<string | null>(null);
  const busy = workspace.busyProfileAction === "improvement";
  const on = profiles.some((p) => p.continuous_improvement_enabled);
  const run = async (action: () => Promise<string>, fallback: string) => {
    workspace.setBusyProfileAction("improvement");
    try {
      const text = await action();
      await workspace.refreshProfiles();
      workspace.setStatusMessage(text);
    } catch (error) {
      workspace.setStatusMessage(messageOf(error, fallback));
    } finally {
      workspace.setBusyProfileAction(null);
    }
  };
  const toggle = (profile: Profile) =>
    run(
      async () => {
        const updated = await value(
          commands.setActiveImprovementProfile(profile.id, !profile.continuous_improvement_enabled),
        );
        return updated.continuous_improvement_enabled
          ? t("listen.cloning.improvementOn", {
              defaultValue: 'Continuous improvement is collecting qualified dictations for "{{label}}".',
              label: updated.label,
            })
          : t("listen.cloning.improvementOff", { defaultValue: "Continuous improvement is off." });
      },
      t("listen.cloning.improvementFailed", { defaultValue: "Failed to update continuous improvement." }),
    );
  const clear = (profile: Profile) =>
    run(
      async () => {
        await value(commands.clearProfileCollectedData(profile.id));
        return t("listen.cloning.cleared", { defaultValue: "Collected improvement audio was cleared." });
      },
      t("listen.cloning.clearFailed", { defaultValue: "Failed to clear collected improvement audio." }),
    );
  return (
    <section
      className="listen-card"
      aria-label={t("listen.cloning.improveTitle", { defaultValue: "Improve from dictations" })}
    >
      <h3>
        {t("listen.cloning.improveTitle", { defaultValue: "Improve from dictations" })}{" "}
        <span className="my-voices__badge">
          {on ? t("listen.cloning.on", { defaultValue: "On" }) : t("listen.cloning.off", { defaultValue: "Off" })}
        </span>
      </h3>
      <p className="listen-note">
        {t("listen.cloning.improveLead", {
          defaultValue: "Use your past dictations to improve this cloned voice on this device.",
        })}
      </p>
      <ul className="my-voices__grid">
        {profiles.map((profile) => (
          <li key={profile.id} className="my-voices__card" data-profile={profile.id}>
            <span className="listen-avatar" style={{ background: voiceAvatarGradient(profile.id) }} />
            <span className="my-voices__body">
              <span className="my-voices__label">{profile.label}</span>
              <span className="my-voices__subline">
                {t("listen.cloning.collected", {
                  defaultValue: "{{count}}s collected",
                  count: Math.round(profile.collected_audio_duration_secs),
                })}
              </span>
            </span>
            <ActionButton variant="secondary" size="sm" disabled={busy} onClick={() => void toggle(profile)}>
              {profile.continuous_improvement_enabled
                ? t("listen.cloning.turnOff", { defaultValue: "Turn off" })
                : t("listen.cloning.useProfile", { defaultValue: "Use profile" })}
            </ActionButton>
            {profile.collected_audio_duration_secs > 0 &&
              (clearing === profile.id ? (
                <InlineConfirm
                  className="my-voices__confirm"
                  keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
                  confirmLabel={t("listen.cloning.clear", { defaultValue: "Clear" })}
                  onKeep={() => setClearing(null)}
                  onConfirm={() => void clear(profile)}
                >
                  <span>
                    {t("listen.cloning.clearAsk", {
                      defaultValue: "Clear collected improvement audio for this voice?",
                    })}
                  </span>
                </InlineConfirm>
              ) : (
                <ActionButton variant="secondary" size="sm" disabled={busy} onClick={() => setClearing(profile.id)}>
                  {t("listen.cloning.clearCollected", { defaultValue: "Clear collected audio" })}
                </ActionButton>
              ))}
          </li>
        ))}
      </ul>
    </section>
  );
}

function NamingDialog({
  draft,
  update,
  canFinish,
  onClose,
}: {
  draft: VoiceCloningDraft;
  update: (change: Partial<VoiceCloningDraft>) => void;
  canFinish: boolean;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const title = t("listen.cloning.nameTitle", { defaultValue: "Name This Voice" });
  return (
    <ModalFrame
      label={title}
      className="listen-dialog listen-dialog--naming"
      initialFocus="#clone-profile-name"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h2>{title}</h2>
      <p className="listen-note">
        {t("listen.cloning.nameLead", {
          defaultValue: "Add a required profile name and optional note before generating.",
        })}
      </p>
      <label className="listen-field">
        {t("listen.cloning.profileName", { defaultValue: "Profile name" })}
        <span className="listen-note">
          {t("listen.cloning.profileNameDetail", {
            defaultValue: "This required name saves with the cloned voice profile.",
          })}
        </span>
        <input
          id="clone-profile-name"
          value={draft.profileNameDraft}
          placeholder={t("listen.cloning.profileNamePlaceholder", { defaultValue: "New voice profile name" })}
          onChange={(event) => update({ profileNameDraft: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === "Enter" && draft.profileNameDraft.trim()) onClose();
          }}
        />
      </label>
      <label className="listen-field">
        {t("listen.cloning.profileNote", { defaultValue: "Profile note" })}
        <span className="listen-note">
          {t("listen.cloning.profileNoteDetail", {
            defaultValue: "Optional context, such as speaker, mic, or source.",
          })}
        </span>
        <input
          value={draft.profileDescriptionDraft}
          placeholder={t("listen.cloning.profileNotePlaceholder", { defaultValue: "Optional note about this speaker" })}
          onChange={(event) => update({ profileDescriptionDraft: event.target.value })}
        />
      </label>
      <div className="listen-dialog__actions">
        <ActionButton variant="secondary" onClick={onClose}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={!canFinish} onClick={onClose}>
          {t("listen.cloning.done", { defaultValue: "Done" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

export function ListenVoiceCloningSection() {
  const workspace = useSpeechWorkspace();
  const { t } = useTranslation();
  const [draft, update] = useStoredDraft();
  const [recording, setRecording] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [dialog, setDialog] = useState<"name" | "models" | null>(null);
  useCaptureStopOnLeave(recording);

  const usable = useMemo(() => workspace.cloneCapableModels.filter(isVoiceModelReady), [workspace.cloneCapableModels]);
  const chosen = chosenCloneModel(usable, draft.selectedCloneModelValue, workspace.activeModel);
  const ofInterest = chosen ? workspace.profiles.filter((p) => presetFitsModel(p, chosen)) : workspace.profiles;
  const downloads = useModelDownloads(workspace, workspace.cloneCapableModels);
  const off = !workspace.ttsEnabled;

  const accept = (path: string) => {
    if (!isWavPath(path)) {
      workspace.setStatusMessage(
        t("listen.cloning.wavOnly", { defaultValue: "Voice cloning currently requires a WAV reference file." }),
      );
      return;
    }
    update({ referenceAudioPathDraft: path });
    setDialog("name");
    workspace.setStatusMessage(null);
  };
  useWindowFileDrop({
    onDragChange: (over) => setDragging(over && dialog !== "models"),
    onDrop: (paths) => {
      if (dialog !== "models" && paths[0]) accept(paths[0]);
    },
  });

  const choose = async () => {
    try {
      const path = await openFileDialog<string | null>({ multiple: false, filters: WAV_FILTER });
      if (typeof path === "string") accept(path);
    } catch (error) {
      workspace.setStatusMessage(messageOf(error, ""));
    }
  };

  const startRecording = async () => {
    update({ referenceAudioPathDraft: "" });
    workspace.setStatusMessage(
      t("listen.cloning.listening", { defaultValue: "Listening… tap stop when you are done speaking." }),
    );
    try {
      await value(commands.convoStartAudioCapture());
      setRecording(true);
    } catch (error) {
      workspace.setStatusMessage(
        messageOf(error, t("listen.cloning.startFailed", { defaultValue: "Could not start microphone recording." })),
      );
    }
  };
  const stopRecording = async () => {
    setRecording(false);
    workspace.setStatusMessage(t("listen.cloning.saving", { defaultValue: "Saving recording…" }));
    try {
      const bytes = await value(commands.convoStopAudioCapture());
      if (!bytes || bytes.length === 0) {
        workspace.setStatusMessage(
          t("listen.cloning.nothingCaptured", { defaultValue: "No microphone audio was captured." }),
        );
        return;
      }
      const chosenPath = await saveFileDialog<string | null>({
        defaultPath: "voice-clone-reference.wav",
        filters: WAV_FILTER,
      });
      if (!chosenPath) return workspace.setStatusMessage(null);
      const target = isWavPath(chosenPath) ? chosenPath : `${chosenPath}.wav`;
      const saved = await value(commands.convoSaveAudioCapture(target, bytes));
      update({ referenceAudioPathDraft: saved });
      setDialog("name");
      workspace.setStatusMessage(
        t("listen.cloning.recordingSaved", { defaultValue: "Recording saved. Ready to generate." }),
      );
    } catch (error) {
      workspace.setStatusMessage(
        messageOf(error, t("listen.cloning.saveFailed", { defaultValue: "Failed to save microphone recording." })),
      );
    }
  };

  const name = draft.profileNameDraft.trim();
  const generating = workspace.busyProfileAction === "generate";
  const canGenerate = !off && !!chosen && !!draft.referenceAudioPathDraft && !!name && !recording && !generating;
  const generate = async () => {
    if (!canGenerate) return;
    workspace.setBusyProfileAction("generate");
    workspace.setStatusMessage(null);
    try {
      const transcript = draft.referenceTranscriptDraft.trim() || null;
      const created = await value(
        commands.createTtsVoiceProfile(name, draft.profileDescriptionDraft || null, transcript),
      );
      const imported = await value(
        commands.importTtsVoiceProfileSample(created.id, draft.referenceAudioPathDraft, transcript),
      );
      await workspace.refreshProfiles();
      update({ selectedProfileId: imported.id });
      await workspace.createPresetFromProfile(imported, chosen);
      update({
        profileNameDraft: "",
        profileDescriptionDraft: "",
        referenceAudioPathDraft: "",
        referenceTranscriptDraft: "",
      });
      workspace.setStatusMessage(
        t("listen.cloning.created", { defaultValue: '"{{name}}" voice created and added to your library.', name }),
      );
    } catch (error) {
      workspace.setStatusMessage(
        messageOf(error, t("listen.cloning.generateFailed", { defaultValue: "Failed to generate cloned voice." })),
      );
    } finally {
      workspace.setBusyProfileAction(null);
    }
  };

  const reference = draft.referenceAudioPathDraft;
  const fileName = reference
    ? fileNameOfPath(reference)
    : t("listen.cloning.recordOrChoose", { defaultValue: "Record or choose a WAV" });
  const modelLabel = chosen?.label ?? t("listen.cloning.chooseModel", { defaultValue: "Choose a clone-capable model" });
  const cardClass = [
    "listen-card",
    "clone-reference",
    recording && "clone-reference--recording",
    (dragging || reference) && "clone-reference--accent",
  ]
    .filter(Boolean)
    .join(" ");

  return (
    <div className="listen-section" data-section-body="voice-cloning">
      <div className="listen-toolbar">
        <ActionButton disabled={!canGenerate} aria-busy={generating || undefined} onClick={() => void generate()}>
          {t("listen.cloning.generate", { defaultValue: "Generate" })}
        </ActionButton>
        <span className="listen-toolbar__end">
          <ActionButton variant="secondary" onClick={() => setDialog("models")}>
            {t("listen.cloning.models", { defaultValue: "Models" })}
          </ActionButton>
        </span>
      </div>
      <div aria-live="polite">
        <StatusLine text={workspace.statusMessage} />
      </div>
      <section
        className={cardClass}
        style={{ minHeight: 190 }}
        aria-label={t("listen.cloning.referenceCard", { defaultValue: "Reference audio" })}
      >
        <header className="listen-toolbar">
          <strong>{`${reference ? t("listen.cloning.referenceReady", { defaultValue: "Reference ready" }) : t("listen.cloning.addReference", { defaultValue: "Add reference" })} - ${fileName}`}</strong>
          <span
            className="listen-toolbar__end listen-note"
            aria-label={t("listen.cloning.selectedModelLabel", {
              defaultValue: "Selected clone model: {{model}}",
              model: modelLabel,
            })}
            title={
              chosen
                ? t("listen.cloning.selectedModel", { defaultValue: "Selected model: {{model}}", model: chosen.label })
                : undefined
            }
          >
            {modelLabel}
          </span>
        </header>
        {recording ? (
          <>
            <span
              className="clone-reference__bars"
              role="img"
              aria-label={t("listen.cloning.recordingAudio", { defaultValue: "Recording audio" })}
            >
              {[0, 1, 2, 3, 4].map((bar) => (
                <span key={bar} />
              ))}
            </span>
            <p>
              {t("listen.cloning.recordingNow", { defaultValue: "Recording… tap Stop when you are done speaking" })}
            </p>
            <p className="listen-note">
              {t("listen.cloning.recordingTip", {
                defaultValue: "Speak clearly and steadily. A 5–15 second clip works best.",
              })}
            </p>
          </>
        ) : reference ? (
          <>
            <p>{t("listen.cloning.referenceAudioReady", { defaultValue: "Reference audio ready" })}</p>
            <p className="listen-note">{fileName}</p>
          </>
        ) : (
          <>
            <p>
              {t("listen.cloning.dropHint", {
                defaultValue: "Drag & drop a WAV file, browse files, or record your voice",
              })}
            </p>
            <p className="listen-note">
              {t("listen.cloning.sampleTip", {
                defaultValue:
                  "Use a clear, steady voice sample. The transcript can guide cloning; if left blank, Wim Dax will try to transcribe the sample.",
              })}
            </p>
          </>
        )}
        <div
          className="listen-toolbar"
          role="group"
          aria-label={
            recording
              ? t("listen.cloning.whileRecording", { defaultValue: "While recording" })
              : reference
                ? t("listen.cloning.replaceReference", { defaultValue: "Replace reference audio" })
                : t("listen.cloning.referenceCard", { defaultValue: "Reference audio" })
          }
        >
          <ActionButton variant="secondary" disabled={off || recording} onClick={() => void choose()}>
            {t("listen.cloning.chooseFile", { defaultValue: "Choose audio file" })}
          </ActionButton>
          {recording ? (
            <ActionButton variant="danger" onClick={() => void stopRecording()}>
              {t("listen.cloning.stopRecording", { defaultValue: "Stop recording" })}
            </ActionButton>
          ) : (
            <ActionButton variant="secondary" disabled={off} onClick={() => void startRecording()}>
              {t("listen.cloning.record", { defaultValue: "Record from microphone" })}
            </ActionButton>
          )}
        </div>
        {reference && !recording && (
          <p className="listen-note">
            {t("listen.cloning.referenceUse", {
              defaultValue:
                "This audio will be used as the voice identity for cloning. You can replace it by dragging a new file or recording again.",
            })}
          </p>
        )}
      </section>
      <section className="listen-card">
        <label className="listen-field">
          <strong>{t("listen.cloning.transcript", { defaultValue: "Transcript" })}</strong>
          <span className="listen-note">
            {t("listen.cloning.transcriptLead", {
              defaultValue:
                "Optional text for the reference audio. If you are recording your voice, prepare the words you will say here first.",
            })}
          </span>
          <textarea
            style={{ minHeight: 176 }}
            placeholder={t("listen.cloning.transcriptPlaceholder", {
              defaultValue: "Use the exact words spoken when you have them.",
            })}
            value={draft.referenceTranscriptDraft}
            onChange={(event) => update({ referenceTranscriptDraft: event.target.value })}
          />
        </label>
      </section>
      {ofInterest.length > 0 && <ImprovementCard workspace={workspace} profiles={ofInterest} />}
      {dialog === "name" && (
        <NamingDialog
          draft={draft}
          update={update}
          canFinish={!!draft.profileNameDraft.trim() && !off}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === "models" && (
        <SectionModelsDialog
          workspace={workspace}
          models={workspace.cloneCapableModels}
          chosen={chosen}
          downloads={downloads}
          search={draft.modelSearchQuery}
          onSearch={(query) => update({ modelSearchQuery: query })}
          disabled={false}
          onChoose={(model) => {
            update({ selectedCloneModelValue: modelKey(model) });
            setDialog(null);
            workspace.setStatusMessage(null);
          }}
          onClose={() => setDialog(null)}
          recommended={(model) => !!model.capabilities?.supports_voice_cloning}
          texts={{
            label: t("listen.cloning.models", { defaultValue: "Models" }),
            search: t("listen.cloning.searchModels", { defaultValue: "Search clone models" }),
            selectedLabel: t("listen.models.selected", { defaultValue: "Selected" }),
            selectedDetail: t("listen.cloning.selectedDetail", {
              defaultValue: "Selected for this voice clone only. The active app voice is unchanged.",
            }),
            requiredDetail: t("listen.cloning.requiredDetail", {
              defaultValue: "Download this model before selecting it for voice cloning.",
            }),
            acquire: (label) =>
              t("listen.cloning.acquire", {
                defaultValue: "Download {{modelLabel}} for voice cloning",
                modelLabel: label,
              }),
            noMatch: t("listen.cloning.noMatch", { defaultValue: "No clone-capable models match that search." }),
            noModels: t("listen.cloning.noModels", {
              defaultValue: "No clone-capable models are available in the local catalog.",
            }),
          }}
        />
      )}
    </div>
  );
}
