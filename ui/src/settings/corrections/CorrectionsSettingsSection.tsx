import { useTranslation } from "react-i18next";
import { BookOpen, Sparkles } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { CardGrid, LinkCard } from "../Cards";
import { navigateTo } from "../navigate";
import { Notice } from "../Notice";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingToggle } from "../SettingToggle";
import { CustomWordsEditor } from "./CustomWordsEditor";

function CorrectionsHeader() {
  const { t } = useTranslation();
  const prefix = t("appSections.corrections.demoPrefix", { defaultValue: "I am going" });
  const suffix = t("appSections.corrections.demoSuffix", { defaultValue: "the store" });
  return (
    <SectionHeader
      icon={<Sparkles size={14} aria-hidden="true" />}
      tone="success"
      eyebrow={t("appSections.hero.corrections.eyebrow", { defaultValue: "Learning" })}
      title={t("appSections.hero.corrections.title", { defaultValue: "Corrections" })}
      description={t("appSections.hero.corrections.description", {
        defaultValue:
          "Teach Wim Dax how to spell names, brands, and recurring phrases so dictation looks right the first time.",
      })}
      illustration={
        <HeaderIllustration>
          <p>✓ {t("appSections.corrections.rawLabel", { defaultValue: "Raw" })}</p>
          <p>
            {prefix} <u className="demo-wrong">{t("appSections.corrections.demoWrongWord", { defaultValue: "two" })}</u>{" "}
            {suffix}
          </p>
          <p>→ {t("appSections.corrections.fixedLabel", { defaultValue: "Fixed" })}</p>
          <p>
            {prefix} <mark>{t("appSections.corrections.demoFixedWord", { defaultValue: "to" })}</mark> {suffix}
          </p>
        </HeaderIllustration>
      }
    />
  );
}

export function CorrectionsSettingsSection() {
  const { t } = useTranslation();
  return (
    <div className="settings-section">
      <CorrectionsHeader />
      <CardGrid columns={2}>
        <div className="info-card">
          <strong>{t("appSections.corrections.automaticTitle", { defaultValue: "Automatic learning" })}</strong>
          <p>
            {t("appSections.corrections.automaticDetail", {
              defaultValue: "Edits you make near new text become candidate rules.",
            })}
          </p>
        </div>
        <div className="info-card">
          <strong>{t("appSections.corrections.manualTitle", { defaultValue: "Manual entries" })}</strong>
          <p>
            {t("appSections.corrections.manualDetail", {
              defaultValue: "Add names, acronyms, or brand spellings directly.",
            })}
          </p>
        </div>
      </CardGrid>
      <Notice variant="info">
        {t("appSections.corrections.assistiveConsentNotice", {
          defaultValue:
            "Correction learning is an assistive feature: after Wim Dax inserts dictated text, it can monitor that inserted text briefly to learn edits you make, so repeated names, jargon, and phrases do not have to be corrected by hand again. Turn it off below anytime.",
        })}
      </Notice>
      <SettingsGroup title={t("settings.corrections.tracking.title", { defaultValue: "Learning" })}>
        <SettingToggle
          settingKey="correction_tracking_enabled"
          defaultValue
          label={["settings.corrections.tracking.label", "Assistive correction learning"]}
          description={[
            "settings.corrections.tracking.description",
            "Monitor the inserted text after dictation to learn user edits, reducing repeated manual typing for names, jargon, and recurring phrases. Adapts automatically to chat apps vs. note apps.",
          ]}
        />
      </SettingsGroup>
      <SettingsGroup
        title={t("settings.corrections.fileTranscriptionDictionary.sectionTitle", {
          defaultValue: "Reader transcription",
        })}
      >
        <SettingToggle
          settingKey="file_transcription_apply_dictionary"
          defaultValue
          descriptionMode="inline"
          label={["settings.corrections.fileTranscriptionDictionary.label", "Apply dictionary & learned corrections"]}
          description={[
            "settings.corrections.fileTranscriptionDictionary.description",
            "Use your personal dictionary and correction store on file transcripts, same as live dictation. Turn off to keep raw speech-to-text output.",
          ]}
        />
      </SettingsGroup>
      <SettingsGroup>
        <CustomWordsEditor
          grouped
          title={t("settings.corrections.boosts.editorTitle", { defaultValue: "Recognition boosts" })}
          description={t("settings.corrections.boosts.editorDescription", {
            defaultValue:
              "These entries use fuzzy matching to rescue difficult names and product terms during transcription.",
          })}
          placeholder={t("settings.corrections.boosts.placeholder", { defaultValue: "Add a name or term" })}
          addLabel={t("settings.corrections.boosts.add", { defaultValue: "Add boost" })}
          duplicateMessage={(word) =>
            t("settings.corrections.boosts.duplicate", { defaultValue: '"{{word}}" is already in your boosts', word })
          }
          removeLabel={(word) =>
            t("settings.corrections.boosts.remove", { defaultValue: "Remove {{word}} boost", word })
          }
        />
      </SettingsGroup>
      <LinkCard
        icon={<BookOpen size={16} aria-hidden="true" />}
        title={t("appSections.cross.dictionary.title", { defaultValue: "Open dictionary" })}
        description={t("appSections.cross.dictionary.description", {
          defaultValue: "Review every correction Wim Dax has learned",
        })}
        destination={t("appSections.cross.dictionary.destination", { defaultValue: "Dictate" })}
        onClick={() => navigateTo("dictate", "corrections")}
      />
    </div>
  );
}
