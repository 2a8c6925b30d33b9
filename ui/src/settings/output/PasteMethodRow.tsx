import { useTranslation } from "react-i18next";
import type { PasteMethod } from "../../bindings/types";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { SelectionDot } from "../../components/SmallParts";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { OptionCard } from "../OptionCard";
import { platform } from "../platform";
import { isClipboardOnly } from "./readiness";
import { ExternalScriptField } from "./ExternalScriptField";

const CARD_METHODS = new Set<string>(["direct", "ctrl_v", "none"]);

function usePlatformMethods() {
  const { t } = useTranslation();
  const os = platform();
  const modifier = os === "macos" ? "Cmd" : "Ctrl";
  const clipboard = t("settings.advanced.pasteMethod.options.clipboard", {
    defaultValue: "Clipboard ({{modifier}}+V)",
    modifier,
  });
  const methods: { value: PasteMethod; label: string }[] = [
    { value: "ctrl_v", label: clipboard },
    { value: "direct", label: t("settings.advanced.pasteMethod.options.direct", { defaultValue: "Direct" }) },
    { value: "none", label: t("settings.advanced.pasteMethod.options.none", { defaultValue: "None" }) },
  ];
  if (os === "windows" || os === "linux") {
    methods.push(
      {
        value: "ctrl_shift_v",
        label: t("settings.advanced.pasteMethod.options.clipboardCtrlShiftV", {
          defaultValue: "Clipboard (Ctrl+Shift+V)",
        }),
      },
      {
        value: "shift_insert",
        label: t("settings.advanced.pasteMethod.options.clipboardShiftInsert", {
          defaultValue: "Clipboard (Shift+Insert)",
        }),
      },
    );
  }
  if (os === "linux")
    methods.push({
      value: "external_script",
      label: t("settings.advanced.pasteMethod.options.externalScript", { defaultValue: "External Script" }),
    });
  return { methods, clipboard, modifier };
}

export function PasteMethodRow() {
  const { t } = useTranslation();
  const { settings, isUpdating } = useSettings();
  const method = settings?.paste_method ?? "ctrl_v";
  const { methods, clipboard, modifier } = usePlatformMethods();
  const store = settingsStore();
  const busy = isUpdating("paste_method");
  const clipboardOnly = isClipboardOnly(settings);
  const chooseClipboardOnly = async () => {
    await store.updateSetting("paste_method", "none");
    await store.updateSetting("clipboard_handling", "copy_to_clipboard");
  };
  const cards = [
    {
      id: "direct",
      sample: "Hello world",
      title: t("settings.advanced.pasteMethod.options.direct", { defaultValue: "Direct" }),
      description: t("settings.advanced.pasteMethod.directDescription", {
        defaultValue: "Types the final text into the focused field for hands-free assistive text entry.",
      }),
      selected: method === "direct",
      disabled: busy,
      choose: () => store.updateSetting("paste_method", "direct"),
    },
    {
      id: "ctrl_v",
      sample: `${modifier} + V`,
      title: clipboard,
      description: t("settings.advanced.pasteMethod.clipboardDescription", {
        defaultValue:
          "Copies the text, sends the system paste shortcut to the focused field, then restores the clipboard.",
      }),
      selected: method === "ctrl_v",
      disabled: busy,
      choose: () => store.updateSetting("paste_method", "ctrl_v"),
    },
    {
      id: "clipboard_only",
      sample: "Text -> Clipboard",
      title: t("settings.advanced.pasteMethod.clipboardOnly", { defaultValue: "Clipboard only" }),
      description: t("settings.advanced.pasteMethod.clipboardOnlyDescription", {
        defaultValue: "Copies the text for manual paste; nothing is typed or pasted into the focused field.",
      }),
      selected: clipboardOnly,
      disabled: busy || isUpdating("clipboard_handling"),
      choose: chooseClipboardOnly,
    },
  ];
  const platformMethod = !CARD_METHODS.has(method);
  return (
    <SettingRow
      title={t("settings.advanced.pasteMethod.title", { defaultValue: "Paste Method" })}
      description={t("settings.advanced.pasteMethod.description", {
        defaultValue:
          "Choose how dictated text is delivered. Direct typing and clipboard paste insert it into the focused field hands-free; Clipboard only copies the transcript for manual paste.",
      })}
      descriptionMode="inline"
      layout="stacked"
    >
      <div className="option-cards option-cards--3">
        {cards.map((card) => (
          <OptionCard
            key={card.id}
            selected={card.selected}
            disabled={card.disabled}
            onSelect={() => void card.choose()}
          >
            <span className="option-card__sample">{card.sample}</span>
            <span className="option-card__segments" aria-hidden="true">
              {card.sample.split(" ").map((word, index) => (
                <span key={index} />
              ))}
            </span>
            <span className="option-card__title">{card.title}</span>
            <span className="option-card__description">{card.description}</span>
            <SelectionDot selected={card.selected} />
          </OptionCard>
        ))}
      </div>
      {(methods.length > 3 || platformMethod) && (
        <div className="platform-methods">
          <span>{t("settings.advanced.pasteMethod.platformMethods", { defaultValue: "Platform methods" })}</span>
          {platformMethod && <span className="badge">{t("common.active", { defaultValue: "Active" })}</span>}
          <Dropdown
            options={methods}
            selectedValue={method}
            ariaLabel={t("settings.advanced.pasteMethod.platformMethods", { defaultValue: "Platform methods" })}
            onSelect={(next) => void store.updateSetting("paste_method", next as PasteMethod)}
          />
        </div>
      )}
      {method === "external_script" && <ExternalScriptField />}
    </SettingRow>
  );
}
