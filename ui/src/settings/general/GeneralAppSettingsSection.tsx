import { useTranslation } from "react-i18next";
import { AudioLines, Mic, PenLine, Settings } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { SliderRow } from "../../components/SliderRow";
import { MAX_FONT_SCALE, MIN_FONT_SCALE } from "../../theme/appearance";
import { openModelHubAt } from "../../utils/modelHub";
import { settingsStore, useSetting } from "../../stores/useSettings";
import { CardGrid, LinkCard } from "../Cards";
import { navigateTo } from "../navigate";
import { percentOfScale } from "../percent";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingToggle } from "../SettingToggle";
import { AppLanguageSelector } from "./AppLanguageSelector";
import { GlobalLanguageSync } from "./GlobalLanguageSync";
import { LanguagePicker } from "./LanguagePicker";
import { ModelUnloadTimeout } from "./ModelUnloadTimeout";
import { RuntimeMemoryMeter } from "./RuntimeMemoryMeter";
import { SettingsCoach } from "./SettingsCoach";
import { ThemePicker } from "./ThemePicker";

function GeneralHeader() {
  const { t } = useTranslation();
  const theme = useSetting("app_theme") ?? "system";
  const scale = useSetting("app_font_scale") ?? 1;
  const language = useSetting("selected_language");
  const listening =
    !language || language === "auto"
      ? t("appSections.hero.general.autoLabel", { defaultValue: "Auto" })
      : language.toUpperCase();
  return (
    <SectionHeader
      icon={<Settings size={14} aria-hidden="true" />}
      eyebrow={t("appSections.hero.general.eyebrow", { defaultValue: "Settings" })}
      title={t("appSections.hero.general.title", { defaultValue: "App & Dictation" })}
      description={t("appSections.hero.general.description", {
        defaultValue:
          "Choose how Wim Dax looks, which language it listens for, and how the app behaves on this computer.",
      })}
      stats={[
        {
          label: t("appSections.hero.general.themeStat", { defaultValue: "Theme" }),
          value: t(`settings.advanced.theme.options.${theme}`, { defaultValue: theme }),
        },
        { label: t("appSections.hero.general.fontStat", { defaultValue: "Text size" }), value: percentOfScale(scale) },
        { label: t("appSections.hero.general.languageStat", { defaultValue: "Listening" }), value: listening },
      ]}
      illustration={
        <HeaderIllustration>
          <p>{t("appSections.hero.general.previewLabel", { defaultValue: "App preview" })}</p>
          <div className="mock-window">
            <span />
            <span />
            <span />
          </div>
        </HeaderIllustration>
      }
    />
  );
}

function TextSize() {
  const { t } = useTranslation();
  const scale = useSetting("app_font_scale") ?? 1;
  return (
    <SliderRow
      label={t("settings.advanced.fontScale.title", { defaultValue: "Text Size" })}
      description={t("settings.advanced.fontScale.description", {
        defaultValue: "Increase or decrease readable text across Wim Dax.",
      })}
      min={MIN_FONT_SCALE}
      max={MAX_FONT_SCALE}
      step={0.05}
      value={scale}
      formatValue={percentOfScale}
      onChange={(next) => void settingsStore().updateSetting("app_font_scale", next)}
    />
  );
}

function ManageFromViews() {
  const { t } = useTranslation();
  const listen = t("appSections.cross.voices.destination", { defaultValue: "Listen" });
  return (
    <CardGrid
      title={t("appSections.groups.manageFromViewsTitle", { defaultValue: "Manage from these views" })}
      description={t("appSections.groups.manageFromViewsDescription", {
        defaultValue: "Each main view has full controls — Settings only carries the global on/off toggles.",
      })}
      columns={2}
    >
      <LinkCard
        icon={<PenLine size={16} aria-hidden="true" />}
        title={t("appSections.cross.writeProfiles.title", { defaultValue: "Manage Dictation Modes" })}
        description={t("appSections.cross.writeProfiles.description", {
          defaultValue: "App-aware tone, rewrites, and Phrase Keys",
        })}
        destination={t("appSections.cross.writeProfiles.destination", { defaultValue: "Refine" })}
        onClick={() => navigateTo("refine", "write-profiles")}
      />
      <LinkCard
        icon={<Mic size={16} aria-hidden="true" />}
        title={t("appSections.cross.voices.title", { defaultValue: "Manage voices" })}
        description={t("appSections.cross.voices.description", { defaultValue: "Voice packs, cloning, and playback" })}
        destination={listen}
        onClick={() => navigateTo("listen", "voice-design")}
      />
      <LinkCard
        icon={<AudioLines size={16} aria-hidden="true" />}
        title={t("appSections.cross.ttsModels.title", { defaultValue: "Browse voice models" })}
        description={t("appSections.cross.ttsModels.description", {
          defaultValue: "TTS engines, voice packs, and clones",
        })}
        destination={listen}
        onClick={() => void openModelHubAt("tts")}
      />
    </CardGrid>
  );
}

export function GeneralAppSettingsSection() {
  const { t } = useTranslation();
  return (
    <div className="settings-section">
      <GeneralHeader />
      <SettingsGroup title={t("appSections.groups.dictationLanguage", { defaultValue: "Dictation language" })}>
        <LanguagePicker />
        <GlobalLanguageSync />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.groups.appearance", { defaultValue: "Appearance" })}>
        <ThemePicker />
        <TextSize />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.groups.appBehavior", { defaultValue: "App behavior" })}>
        <SettingToggle
          settingKey="start_hidden"
          label={["settings.advanced.startHidden.label", "Start Hidden"]}
          description={[
            "settings.advanced.startHidden.description",
            "Launch to system tray without opening the window.",
          ]}
        />
        <SettingToggle
          settingKey="autostart_enabled"
          label={["settings.advanced.autostart.label", "Launch on Startup"]}
          description={[
            "settings.advanced.autostart.description",
            "Automatically start Wim Dax when you log in to your computer.",
          ]}
        />
        <SettingToggle
          settingKey="show_tray_icon"
          defaultValue
          label={["settings.advanced.showTrayIcon.label", "Show Tray Icon"]}
          description={["settings.advanced.showTrayIcon.description", "Display the Wim Dax icon in the system tray."]}
        />
        <AppLanguageSelector />
        <SettingToggle
          settingKey="update_checks_enabled"
          defaultValue
          label={["settings.debug.updateChecks.label", "Check for Updates"]}
          description={["settings.debug.updateChecks.description", "Automatically check for new versions of Wim Dax"]}
        />
        <ModelUnloadTimeout />
        <RuntimeMemoryMeter />
      </SettingsGroup>
      <SettingsCoach />
      <SettingsGroup title={t("appSections.groups.featureToggles", { defaultValue: "Feature toggles" })}>
        <SettingToggle
          settingKey="tts_enabled"
          label={["listen.speechOutput.title", "Enable Speech Output"]}
          description={[
            "listen.speechOutput.description",
            "Read back final Wim Dax output after dictation, translation, or selection flows.",
          ]}
        />
        <SettingToggle
          settingKey="snippets_enabled"
          defaultValue
          label={["settings.snippets.toggle.label", "Enable phrase keys"]}
          description={[
            "settings.snippets.toggle.description",
            "Expand short spoken triggers into full text while you dictate. Say your trigger and Wim Dax inserts the saved text.",
          ]}
        />
      </SettingsGroup>
      <ManageFromViews />
    </div>
  );
}
