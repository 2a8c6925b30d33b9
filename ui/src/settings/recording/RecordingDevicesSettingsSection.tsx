import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { AudioLines } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { settingsStore, useSetting } from "../../stores/useSettings";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingDropdown } from "../SettingDropdown";
import { SettingSlider } from "../SettingSlider";
import { SettingToggle } from "../SettingToggle";
import { percentOfScale } from "../percent";
import { AudioDuckingPanel } from "./AudioDuckingPanel";
import { ClamshellMicrophoneSelector, MicrophoneRow, OutputDeviceRow } from "./DeviceRows";
import { FillerWordsRow } from "./FillerWordsRow";
import { OverlayCards } from "./OverlayCards";
import { SoundThemeRow } from "./SoundThemeRow";

function RecordingHeader() {
  const { t } = useTranslation();
  const feedback = useSetting("audio_feedback") === true;
  const speech = useSetting("tts_enabled") === true;
  return (
    <SectionHeader
      icon={<AudioLines size={14} aria-hidden="true" />}
      eyebrow={t("appSections.hero.recording.eyebrow", { defaultValue: "Audio" })}
      title={t("appSections.hero.recording.title", { defaultValue: "Recording & Devices" })}
      description={t("appSections.hero.recording.description", {
        defaultValue:
          "Pick the microphone Wim Dax listens to, tune feedback cues, and shape how your speech is cleaned up.",
      })}
      illustration={
        <HeaderIllustration>
          <p>{t("appSections.device.previewTitle", { defaultValue: "Audio pipeline preview" })}</p>
          <p className="pipeline-chips">
            <span>{t("appSections.device.stepMic", { defaultValue: "Mic input" })}</span> →{" "}
            <span>{t("appSections.device.stepEnhance", { defaultValue: "Voice clarity" })}</span> →{" "}
            <span className={feedback ? "chip--success" : undefined}>
              {t("appSections.device.stepFeedback", { defaultValue: "Cue sounds" })}
            </span>
          </p>
          <p>{speech ? "Speech output enabled" : "Speech output muted"}</p>
        </HeaderIllustration>
      }
    />
  );
}

export function RecordingDevicesSettingsSection() {
  const { t } = useTranslation();
  const feedback = useSetting("audio_feedback") === true;
  const speech = useSetting("tts_enabled") === true;
  useEffect(() => {
    const store = settingsStore();
    void store.refreshAudioDevices();
    void store.refreshOutputDevices();
  }, []);
  return (
    <div className="settings-section">
      <RecordingHeader />
      <SettingsGroup title={t("appSections.groups.microphoneInput", { defaultValue: "Microphone input" })}>
        <MicrophoneRow />
        <ClamshellMicrophoneSelector />
        <SettingDropdown
          settingKey="acoustic_profile"
          title={t("settings.audio.acousticProfile.title", { defaultValue: "Acoustic Profile" })}
          description={t("settings.audio.acousticProfile.description", {
            defaultValue:
              "Quiet/Whisper raises input level and voice detection sensitivity for low-volume speech. Results vary by microphone; Standard remains the calibrated default.",
          })}
          descriptionMode="inline"
          fallback="normal"
          options={[
            {
              value: "normal",
              label: t("settings.audio.acousticProfile.normal", { defaultValue: "Standard (Conversational)" }),
            },
            {
              value: "quiet",
              label: t("settings.audio.acousticProfile.quiet", { defaultValue: "Quiet / Whisper (Experimental)" }),
            },
          ]}
        />
        <SettingToggle
          settingKey="always_on_microphone"
          descriptionMode="inline"
          label={["settings.debug.alwaysOnMicrophone.label", "Always-On Microphone"]}
          description={["settings.debug.alwaysOnMicrophone.description", "Keep microphone active for faster response"]}
        />
        <SettingToggle
          settingKey="mute_while_recording"
          descriptionMode="inline"
          label={["settings.debug.muteWhileRecording.label", "Mute While Recording"]}
          description={["settings.debug.muteWhileRecording.description", "Mute system audio during recording"]}
        />
        <AudioDuckingPanel />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.groups.cueSoundsOverlay", { defaultValue: "Cue sounds & overlay" })}>
        <SettingToggle
          settingKey="audio_feedback"
          label={["settings.sound.audioFeedback.label", "Audio Feedback"]}
          description={["settings.sound.audioFeedback.description", "Play sound when recording starts and stops"]}
        />
        <SettingSlider
          settingKey="audio_feedback_volume"
          fallback={1}
          min={0}
          max={1}
          format={percentOfScale}
          disabled={!feedback}
          step={0.1}
          label={t("settings.sound.volume.title", { defaultValue: "Volume" })}
          description={t("settings.sound.volume.description", {
            defaultValue: "Adjust the volume of audio feedback sounds",
          })}
        />
        <OverlayCards />
        <SoundThemeRow />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.groups.speechOutputDevice", { defaultValue: "Speech output device" })}>
        <OutputDeviceRow />
        <SettingSlider
          settingKey="tts_volume"
          fallback={1}
          min={0}
          max={1}
          format={percentOfScale}
          disabled={!speech}
          step={0.05}
          label={t("appSections.speechVolume.label", { defaultValue: "Speech volume" })}
          description={t("appSections.speechVolume.description", {
            defaultValue: "Global playback volume for spoken output on the selected output device.",
          })}
        />
      </SettingsGroup>
      <SettingsGroup title={t("appSections.groups.speechCleanup", { defaultValue: "Speech cleanup" })}>
        <SettingToggle
          settingKey="audio_enhancement_enabled"
          defaultValue
          label={["settings.sound.audioEnhancement.label", "Noise Reduction"]}
          description={[
            "settings.sound.audioEnhancement.description",
            "Denoise microphone audio before speech detection and transcription.",
          ]}
          onChange={(on) => on && void settingsStore().updateSetting("audio_enhancement_model", "rnnoise")}
        />
        <FillerWordsRow />
      </SettingsGroup>
    </div>
  );
}
