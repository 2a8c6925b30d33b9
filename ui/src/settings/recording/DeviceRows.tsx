import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { dataOf } from "../../lib/commandResult";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { ResetButton } from "../ResetButton";
import { SettingDropdown } from "../SettingDropdown";

// The shell stores the default device as "default"; the lists name it "Default".
const shownDevice = (value: unknown) => (value === "default" ? "Default" : (value as string));

export function MicrophoneRow() {
  const { t } = useTranslation();
  const { audioDevices, loading } = useSettings();
  return (
    <SettingDropdown
      settingKey="selected_microphone"
      title={t("settings.sound.microphone.title", { defaultValue: "Microphone" })}
      description={t("settings.sound.microphone.description", {
        defaultValue: "Select your preferred microphone device",
      })}
      options={audioDevices.map((d) => ({ value: d.name, label: d.name }))}
      placeholder={t("settings.sound.microphone.placeholder", { defaultValue: "Select microphone..." })}
      loadingPlaceholder={t("settings.sound.microphone.loading", { defaultValue: "Loading..." })}
      loading={loading}
      onRefresh={() => void settingsStore().refreshAudioDevices()}
      transform={shownDevice}
      resetButton
    />
  );
}

function useIsLaptop(): boolean {
  const [laptop, setLaptop] = useState(false);
  useEffect(() => {
    let mounted = true;
    dataOf(commands.isLaptop()).then(
      (answer) => mounted && setLaptop(answer === true),
      (error) => console.error("Failed to check if device is laptop:", error),
    );
    return () => {
      mounted = false;
    };
  }, []);
  return laptop;
}

export function ClamshellMicrophoneSelector() {
  const { t } = useTranslation();
  const { audioDevices, loading, isUpdating } = useSettings();
  const value = useSetting("clamshell_microphone") ?? "Default";
  const laptop = useIsLaptop();
  if (!laptop) return null;
  const waiting = loading || audioDevices.length === 0;
  const busy = isUpdating("clamshell_microphone");
  return (
    <SettingRow
      title={t("settings.debug.clamshellMicrophone.title", { defaultValue: "Clamshell Microphone" })}
      description={t("settings.debug.clamshellMicrophone.description", {
        defaultValue: "Microphone to use when laptop lid is closed",
      })}
    >
      <Dropdown
        options={audioDevices.map((d) => ({ value: d.name, label: d.name }))}
        selectedValue={waiting ? null : shownDevice(value)}
        placeholder={
          waiting
            ? t("common.loading", { defaultValue: "Loading..." })
            : t("settings.sound.microphone.placeholder", { defaultValue: "Select microphone..." })
        }
        disabled={busy || waiting}
        onRefresh={() => void settingsStore().refreshAudioDevices()}
        onSelect={(name) => void settingsStore().updateSetting("clamshell_microphone", name)}
      />
      <ResetButton settingKey="clamshell_microphone" disabled={busy} />
    </SettingRow>
  );
}

export function OutputDeviceRow() {
  const { t } = useTranslation();
  const { outputDevices, loading, settings } = useSettings();
  const inUse = settings?.audio_feedback === true || settings?.tts_enabled === true;
  return (
    <SettingDropdown
      settingKey="selected_output_device"
      title={t("settings.sound.outputDevice.title", { defaultValue: "Output Device" })}
      description={t("settings.sound.outputDevice.description", {
        defaultValue: "Select your preferred audio output device for feedback sounds",
      })}
      options={outputDevices.map((d) => ({ value: d.name, label: d.name }))}
      placeholder={t("settings.sound.outputDevice.placeholder", { defaultValue: "Select output device..." })}
      loadingPlaceholder={t("settings.sound.outputDevice.loading", { defaultValue: "Loading..." })}
      loading={loading}
      disabled={!inUse}
      onRefresh={() => void settingsStore().refreshOutputDevices()}
      transform={shownDevice}
      resetButton
    />
  );
}
