import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Scale } from "lucide-react";
import { ActionButton } from "../../components/ActionButton";
import { SettingsGroup } from "../../components/SettingRow";
import { openModelHubAt } from "../../utils/modelHub";
import { openUrl } from "../../utils/openUrl";
import { CardGrid, StatTile } from "../Cards";
import { navigateTo } from "../navigate";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { readAcknowledgement, writeAcknowledgement } from "./acknowledgement";

// Empty in builds without a notices page: the button is then left out.
export const NOTICES_URL: string = import.meta.env.VITE_WIM_DAX_NOTICES_URL ?? "";

const PRINCIPLES = [
  [
    "recording",
    "Recording laws",
    "Consent first",
    "You are responsible for getting any consent required before recording, transcribing, or analyzing speech.",
    "warning",
  ],
  [
    "models",
    "Third-party models",
    "License by model",
    "Each STT, TTS, OCR, and speaker model has its own publisher license and notice obligations.",
    "accent",
  ],
  [
    "voice",
    "Voice cloning",
    "Permission required",
    "Reference voices must be yours, recorded by you, or used with explicit permission.",
    "info",
  ],
  [
    "privacy",
    "Data routing",
    "Know what leaves",
    "Local routes stay on this device; cloud or third-party routes are governed by that provider's terms.",
    "success",
  ],
] as const;

const TERMS = [
  [
    "recording",
    "Recording and transcription consent",
    "Only record, transcribe, summarize, or diarize conversations when you are allowed to do so under the laws and policies that apply to you.",
  ],
  [
    "modelLicenses",
    "Model licenses and attribution",
    "Do not remove upstream license files, model cards, notices, source links, or attribution from downloaded or mirrored model assets.",
  ],
  [
    "creativeAudio",
    "Generated music and sound design",
    "Creative audio models can produce SFX, ambience, music, songs, and compositions. Review each model's terms before using generated audio in public, commercial, or distributed work, and keep required attribution.",
  ],
  [
    "restrictedModels",
    "Restricted and non-commercial models",
    "Models marked restricted, custom, gated, research-only, or non-commercial require reviewing publisher terms before download or use.",
  ],
  [
    "voiceCloning",
    "Voice likeness and reference audio",
    "Do not clone, imitate, or generate speech in another person's voice without rights or consent for that specific use.",
  ],
  [
    "accuracy",
    "Transcript and AI output accuracy",
    "Transcripts, speaker labels, OCR text, translations, and generated speech can be wrong. Review important output before relying on it.",
  ],
] as const;

export function LegalModelTermsSection() {
  const { t } = useTranslation();
  const [acknowledged, setAcknowledged] = useState(readAcknowledgement);
  const text = (key: string, english: string) => t(`appSections.legal.${key}`, { defaultValue: english });
  const acknowledge = (on: boolean) => {
    setAcknowledged(on);
    writeAcknowledgement(on);
  };
  return (
    <div className="settings-section">
      <SectionHeader
        icon={<Scale size={14} aria-hidden="true" />}
        tone="warning"
        eyebrow={t("appSections.hero.legal.eyebrow", { defaultValue: "Terms" })}
        title={t("appSections.hero.legal.title", { defaultValue: "Legal & Model Terms" })}
        description={t("appSections.hero.legal.description", {
          defaultValue:
            "Review recording consent, third-party model licenses, voice-cloning permission, and accuracy responsibilities before using sensitive workflows.",
        })}
        stats={[
          {
            label: text("statusLabel", "Review"),
            value: acknowledged ? text("statusAcknowledged", "Acknowledged") : text("statusReview", "Needs review"),
          },
          { label: text("modelCountLabel", "Catalog coverage"), value: text("modelCountValue", "Covered") },
        ]}
        illustration={
          <HeaderIllustration>
            <p>{text("previewLabel", "Legal checkpoints")}</p>
            {[
              ["previewRecording", "Get required recording consent"],
              ["previewModels", "Follow each model license"],
              ["previewVoice", "Use only permitted voice samples"],
            ].map(([key, english]) => (
              <p key={key}>
                <Check size={12} aria-hidden="true" /> {text(key, english)}
              </p>
            ))}
          </HeaderIllustration>
        }
      />
      <CardGrid title={text("principlesTitle", "What this protects")} columns={2}>
        {PRINCIPLES.map(([id, title, value, detail, tone]) => (
          <StatTile
            key={id}
            tone={tone}
            label={text(`principles.${id}.title`, title)}
            value={text(`principles.${id}.value`, value)}
            hint={text(`principles.${id}.detail`, detail)}
          />
        ))}
      </CardGrid>
      <SettingsGroup
        title={text("termsTitle", "Use terms checklist")}
        description={text(
          "termsDescription",
          "These are the practical obligations Wim Dax can surface. They do not replace legal advice.",
        )}
      >
        {TERMS.map(([id, title, detail]) => (
          <div key={id} className="terms-entry">
            <strong>{text(`terms.${id}.title`, title)}</strong>
            <p>{text(`terms.${id}.detail`, detail)}</p>
          </div>
        ))}
      </SettingsGroup>
      <SettingsGroup title={text("actionsTitle", "Related controls")}>
        <div className="related-controls">
          <ActionButton variant="secondary" size="sm" onClick={() => void openModelHubAt("stt")}>
            {text("openModelHub", "Open Model Hub")}
          </ActionButton>
          <ActionButton
            variant="secondary"
            size="sm"
            onClick={() => void openModelHubAt("creative_audio", "creative_audio")}
          >
            {text("openCreativeAudioHub", "Creative Audio models")}
          </ActionButton>
          <ActionButton variant="secondary" size="sm" onClick={() => navigateTo("settings", "privacy")}>
            {text("openPrivacy", "Privacy controls")}
          </ActionButton>
          {NOTICES_URL && (
            <ActionButton
              variant="secondary"
              size="sm"
              onClick={() => void openUrl(`${NOTICES_URL}#third-party-notices`)}
            >
              {text("openNotices", "Third-party notices")}
            </ActionButton>
          )}
        </div>
      </SettingsGroup>
      <SettingsGroup title={text("ackTitle", "Local acknowledgement")}>
        <label className="checkbox-line">
          <input type="checkbox" checked={acknowledged} onChange={(event) => acknowledge(event.target.checked)} />
          {text("ackLabel", "I understand these model and recording responsibilities.")}
        </label>
        <p>
          {text(
            "ackDescription",
            "This acknowledgement is stored locally on this device. Restricted model downloads still require their own model-specific acknowledgement.",
          )}
        </p>
      </SettingsGroup>
    </div>
  );
}
