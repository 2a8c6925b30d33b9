// The grid of saved voice presets: make one active, preview it, delete it in two steps.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { InlineConfirm } from "../components/InlineConfirm";
import { CapabilityBadges } from "../voices/CapabilityBadges";
import { voiceAvatarGradient } from "../voices/avatarGradient";
import { presetCapabilities } from "../voices/expressionProfiles";
import { previewSampleText } from "../voices/previewTexts";
import type { VoicePreset } from "../voices/voiceTypes";
import { modelOf, type SpeechWorkspace } from "./speechWorkspace";
import "./listen.css";

/** "Preparing preview", then "Preview running" once the preview has run 1.5 s. */
export function usePreviewPill(previewing: boolean): string | null {
  const { t } = useTranslation();
  const [running, setRunning] = useState(false);
  useEffect(() => {
    setRunning(false);
    if (!previewing) return;
    const timer = setTimeout(() => setRunning(true), 1500);
    return () => clearTimeout(timer);
  }, [previewing]);
  if (!previewing) return null;
  return running
    ? t("listen.preview.running", { defaultValue: "Preview running" })
    : t("listen.preview.preparing", { defaultValue: "Preparing preview" });
}

/** A round avatar in the voice's gradient carrying its preview button. */
export function AvatarPlayButton({
  gradient,
  previewing,
  label,
  onClick,
  children,
}: {
  gradient: string;
  previewing: boolean;
  label: string;
  onClick: () => void;
  children?: ReactNode;
}) {
  return (
    <span className="my-voices__avatar" style={{ background: gradient }}>
      <button
        type="button"
        className={`my-voices__play${previewing ? " my-voices__play--on" : ""}`}
        aria-label={label}
        onClick={onClick}
      >
        {children}
      </button>
    </span>
  );
}

/** The workspace's one status message, when there is one. */
export function StatusLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="listen-status" role="status">
      {text}
    </p>
  );
}

interface CardProps {
  preset: VoicePreset;
  workspace: SpeechWorkspace;
  active: boolean;
  deletable: boolean;
}

function PresetCard({ preset, workspace, active, deletable }: CardProps) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState(false);
  const model = modelOf(workspace.allModels, preset.provider_id, preset.model_id);
  const previewing = workspace.previewingPresetId === preset.id;
  const pill = usePreviewPill(previewing);
  const off = !workspace.ttsEnabled;
  const voice =
    preset.voice_label_snapshot ||
    preset.voice_id ||
    t("listen.createVoices.automaticVoice", { defaultValue: "Automatic voice" });
  const clone = preset.voice_profile_id ? t("listen.myVoices.cloneSuffix", { defaultValue: " · Clone" }) : "";
  const avatarKey = `${preset.provider_id}::${preset.model_id}::${preset.voice_id ?? preset.voice_profile_id ?? preset.id}`;
  const preview = () =>
    previewing
      ? void workspace.stopPreview()
      : void workspace.previewPreset(preset.id, previewSampleText(preset.locale_snapshot));
  return (
    <li className={`my-voices__card${active ? " my-voices__card--active" : ""}`} data-preset={preset.id}>
      <AvatarPlayButton
        gradient={voiceAvatarGradient(avatarKey)}
        previewing={previewing}
        label={
          previewing
            ? t("listen.myVoices.stopLabel", { defaultValue: "Stop {{label}}", label: preset.label })
            : t("listen.myVoices.previewLabel", { defaultValue: "Preview {{label}}", label: preset.label })
        }
        onClick={preview}
      >
        {previewing
          ? t("listen.myVoices.stop", { defaultValue: "Stop" })
          : t("listen.myVoices.preview", { defaultValue: "Preview" })}
      </AvatarPlayButton>
      <button
        type="button"
        className="my-voices__body"
        disabled={active || off}
        onClick={() => void workspace.setActivePreset(preset.id)}
      >
        <span className="my-voices__label">{preset.label}</span>
        <CapabilityBadges capabilities={presetCapabilities(preset, model)} />
        {active && <span className="my-voices__badge">{t("common.active", { defaultValue: "Active" })}</span>}
        {pill && <span className="my-voices__pill">{pill}</span>}
        <span className="my-voices__subline">{`${model?.label ?? preset.model_id} · ${voice}${clone}`}</span>
      </button>
      {confirming ? (
        <InlineConfirm
          className="my-voices__confirm"
          keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
          confirmLabel={t("listen.myVoices.confirmDelete", {
            defaultValue: 'Delete voice "{{presetLabel}}"?',
            presetLabel: preset.label,
          })}
          onKeep={() => setConfirming(false)}
          onConfirm={() => void workspace.removePreset(preset.id)}
        />
      ) : (
        <ActionButton
          variant="secondary"
          size="sm"
          className="my-voices__delete"
          disabled={off || !deletable}
          aria-label={t("listen.myVoices.deleteLabel", { defaultValue: "Delete {{label}}", label: preset.label })}
          onClick={() => setConfirming(true)}
        >
          {t("common.delete", { defaultValue: "Delete" })}
        </ActionButton>
      )}
    </li>
  );
}

export function MyVoicesList({ workspace }: { workspace: SpeechWorkspace }) {
  const { t } = useTranslation();
  if (!workspace.settings || !workspace.activePreset) return null;
  const activeId = workspace.activePreset.id;
  return (
    <div className="my-voices">
      <StatusLine text={workspace.statusMessage} />
      <ul className="my-voices__grid" aria-label={t("listen.myVoices.title", { defaultValue: "My Voices" })}>
        {workspace.presets.map((preset) => (
          <PresetCard
            key={preset.id}
            preset={preset}
            workspace={workspace}
            active={preset.id === activeId}
            deletable={workspace.presets.length > 1}
          />
        ))}
      </ul>
    </div>
  );
}
