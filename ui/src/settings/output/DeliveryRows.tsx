import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { AutoSubmitKey } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { platform } from "../platform";
import { SettingDropdown } from "../SettingDropdown";

function useTypingTools(): string[] {
  const [tools, setTools] = useState(["auto"]);
  useEffect(() => {
    let mounted = true;
    commands.getAvailableTypingTools().then(
      (answer) => mounted && setTools(answer.length > 0 ? answer : ["auto"]),
      (error) => console.error("Failed to read typing tools:", error),
    );
    return () => {
      mounted = false;
    };
  }, []);
  return tools;
}

export function TypingToolRow() {
  const { t } = useTranslation();
  const tools = useTypingTools();
  const options = tools.map((tool) => ({
    value: tool,
    label:
      tool === "auto" ? t("settings.advanced.typingTool.options.auto", { defaultValue: "Auto (Recommended)" }) : tool,
  }));
  return (
    <SettingDropdown
      settingKey="typing_tool"
      fallback="auto"
      title={t("settings.advanced.typingTool.title", { defaultValue: "Typing Tool" })}
      description={t("settings.advanced.typingTool.description", {
        defaultValue:
          "Choose which Linux typing tool to use for Direct paste method. Auto will automatically detect and use the best available tool for your system.",
      })}
      descriptionMode="inline"
      options={options}
    />
  );
}

export function ClipboardHandlingRow() {
  const { t } = useTranslation();
  return (
    <SettingDropdown
      settingKey="clipboard_handling"
      fallback="dont_modify"
      title={t("settings.advanced.clipboardHandling.title", { defaultValue: "Clipboard Handling" })}
      description={t("settings.advanced.clipboardHandling.description", {
        defaultValue:
          "Don't Modify Clipboard preserves your current clipboard contents after transcription. Copy to Clipboard leaves the transcription result in your clipboard after pasting.",
      })}
      descriptionMode="inline"
      options={[
        {
          value: "dont_modify",
          label: t("settings.advanced.clipboardHandling.options.dontModify", {
            defaultValue: "Don't Modify Clipboard",
          }),
        },
        {
          value: "copy_to_clipboard",
          label: t("settings.advanced.clipboardHandling.options.copyToClipboard", {
            defaultValue: "Copy to Clipboard",
          }),
        },
      ]}
    />
  );
}

export function AutoSubmitRow() {
  const { t } = useTranslation();
  const { settings, isUpdating } = useSettings();
  const enabled = settings?.auto_submit === true;
  const key = settings?.auto_submit_key || "enter";
  const option = (id: string, english: string) =>
    t(`settings.advanced.autoSubmit.options.${id}`, { defaultValue: english });
  const options = [
    { value: "off", label: option("off", "Off") },
    { value: "enter", label: option("enter", "Enter") },
    { value: "ctrl_enter", label: option("ctrlEnter", "Ctrl+Enter") },
    {
      value: "cmd_enter",
      label: platform() === "macos" ? option("cmdEnter", "Cmd+Enter") : option("superEnter", "Super+Enter"),
    },
  ];
  const choose = async (value: string) => {
    const store = settingsStore();
    if (value === "off") return store.updateSetting("auto_submit", false);
    await store.updateSetting("auto_submit_key", value as AutoSubmitKey);
    if (!enabled) await store.updateSetting("auto_submit", true);
  };
  return (
    <SettingRow
      title={t("settings.advanced.autoSubmit.title", { defaultValue: "Auto Submit" })}
      description={t("settings.advanced.autoSubmit.description", {
        defaultValue:
          "Optionally send the selected key combination after text insertion for users who cannot comfortably press Return.",
      })}
      descriptionMode="inline"
    >
      <Dropdown
        options={options}
        selectedValue={enabled ? key : "off"}
        disabled={isUpdating("auto_submit") || isUpdating("auto_submit_key")}
        onSelect={(value) => void choose(value)}
      />
    </SettingRow>
  );
}
