import { useTranslation } from "react-i18next";
import { ShieldCheck } from "lucide-react";
import type { SettingKey } from "../../stores/settingsStore";
import { SettingsGroup } from "../../components/SettingRow";
import { useSetting } from "../../stores/useSettings";
import { Notice } from "../Notice";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingToggle } from "../SettingToggle";
import { AppDataFolderRow } from "./AppDataFolderRow";
import { AssistiveAccessTiles } from "./AssistiveAccessTiles";
import { HistoryLimitField, RecordingRetentionPeriodSelector, RetentionStrip } from "./HistoryControls";
import { ExternalModelStoragePanel } from "./ExternalModelStoragePanel";
import { MarkdownExportPanel } from "./MarkdownExportPanel";

function PrivacyHeader({ local }: { local: boolean }) {
  const { t } = useTranslation();
  const localRoute = t("appSections.models.routeLocal", { defaultValue: "Local" });
  return (
    <SectionHeader
      icon={<ShieldCheck size={14} aria-hidden="true" />}
      tone={local ? "success" : "info"}
      eyebrow={t("appSections.hero.privacy.eyebrow", { defaultValue: "Your data" })}
      title={
        local
          ? t("appSections.privacy.heroOnTitle", { defaultValue: "Local privacy on" })
          : t("appSections.privacy.heroOffTitle", { defaultValue: "Cloud routes allowed" })
      }
      description={
        local
          ? t("appSections.privacy.heroOnDetail", {
              defaultValue:
                "Cleanup and translation prefer on-device providers. Cloud routes are skipped when a local route exists.",
            })
          : t("appSections.privacy.heroOffDetail", {
              defaultValue:
                "Faster cleanup using configured cloud providers. Switch on local privacy to keep everything offline.",
            })
      }
      illustration={
        <HeaderIllustration>
          <p>
            {t("appSections.privacy.previewLocalFirst", { defaultValue: "Local-first" })}{" "}
            <span className={local ? "chip chip--success" : "chip chip--info"}>
              {local
                ? t("appSections.privacy.previewEnforced", { defaultValue: "Enforced" })
                : t("appSections.privacy.previewAllowed", { defaultValue: "Allowed" })}
            </span>
          </p>
          <p>
            {t("appSections.privacy.previewAudioCapture", { defaultValue: "Audio capture" })} → {localRoute}
          </p>
          <p>
            {t("appSections.privacy.previewCleanup", { defaultValue: "Cleanup" })} →{" "}
            {local ? localRoute : t("appSections.privacy.previewProvider", { defaultValue: "Provider" })}
          </p>
        </HeaderIllustration>
      }
    />
  );
}

const PRIVACY_TOGGLES: [SettingKey, string, string, string, string][] = [
  [
    "local_privacy_mode",
    "localPrivacyModeLabel",
    "Local privacy mode",
    "localPrivacyModeDescription",
    "Keep cleanup and translation on local routes when possible and disable cloud-only behavior when no local route is available.",
  ],
  [
    "enable_crash_reporting",
    "crashReportingLabel",
    "Send anonymous crash reports",
    "crashReportingDescription",
    "Help improve Wim Dax by sending anonymous crash reports and stack traces to the crash-reporting service. No transcripts, audio, or personal content is ever sent. Off by default.",
  ],
  [
    "enable_usage_analytics",
    "usageAnalyticsLabel",
    "Send anonymous usage metrics",
    "usageAnalyticsDescription",
    "Help measure whether Wim Dax is useful by sending only app launch and first successful dictation-in-session events to Tav Rolin’s aggregate metrics service. No transcripts, audio, prompts, screen content, timing details, account IDs, or advertising identifiers are sent. Off by default.",
  ],
];

export function PrivacyStorageSettingsSection() {
  const { t } = useTranslation();
  const local = useSetting("local_privacy_mode") === true;
  return (
    <div className="settings-section">
      <PrivacyHeader local={local} />
      <AssistiveAccessTiles />
      <SettingsGroup title={t("appSections.groups.privacyControls", { defaultValue: "Privacy" })}>
        {PRIVACY_TOGGLES.map(([key, label, labelEnglish, description, descriptionEnglish]) => (
          <SettingToggle
            key={key}
            settingKey={key}
            descriptionMode="inline"
            label={[`appSections.privacy.${label}`, labelEnglish]}
            description={[`appSections.privacy.${description}`, descriptionEnglish]}
          />
        ))}
      </SettingsGroup>
      <SettingsGroup title={t("appSections.privacy.historyGroupTitle", { defaultValue: "History" })}>
        <HistoryLimitField />
        <SettingToggle
          settingKey="history_auto_analyze_speakers_long_recordings_enabled"
          descriptionMode="inline"
          label={["settings.history.autoAnalyze.label", "Auto-analyze speakers for long recordings"]}
          description={[
            "settings.history.autoAnalyze.description",
            "For recordings 2 minutes or longer, detect speakers in the background after save. Short dictations stay unchanged. You can always run Analyze speakers from History detail.",
          ]}
        />
        <RetentionStrip />
        <RecordingRetentionPeriodSelector />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.privacy.filesGroupTitle", { defaultValue: "Files" })}>
        <AppDataFolderRow />
        <MarkdownExportPanel />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.privacy.storageGroupTitle", { defaultValue: "Storage" })}>
        <ExternalModelStoragePanel />
      </SettingsGroup>
      {local && (
        <Notice variant="info">
          {t("appSections.privacy.localPrivacyNotice", {
            defaultValue: "Local Privacy Mode is active. Wim Dax will prefer local cleanup and translation providers.",
          })}
        </Notice>
      )}
    </div>
  );
}
