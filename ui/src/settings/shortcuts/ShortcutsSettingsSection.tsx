import { useTranslation } from "react-i18next";
import { Keyboard } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { DesktopShortcutsHint } from "./DesktopShortcutsHint";
import { useSetting } from "../../stores/useSettings";
import { formatBindingText } from "./keyNames";
import { PushToTalkRow } from "./PushToTalkRow";
import { ShortcutEditor } from "./ShortcutEditor";

const GROUPS = [
  {
    group: "dictate",
    title: "Dictate",
    description: "Start or stop dictation, cancel, and open the command menu.",
    ids: ["transcribe", "transcribe_with_post_process", "cancel", "toggle_command_menu"],
  },
  {
    group: "refine",
    title: "Refine selected text",
    description: "Rewrite or translate whatever is currently selected.",
    ids: ["rewrite_selection", "translate_selection"],
  },
  {
    group: "listen",
    title: "Listen",
    description: "Speak selected text aloud and control playback.",
    ids: ["speak_selection", "speak_last_output", "stop_speaking"],
  },
] as const;

// The dictation's own chord as key caps, in this platform's key names; none while it is unbound.
function ExampleKeys() {
  const keys = useSetting("bindings")?.transcribe?.current_binding;
  if (!keys) return null;
  return (
    <p className="key-caps" data-testid="example-keys">
      {formatBindingText(keys)
        .split(" + ")
        .map((key, at) => (
          <span key={key}>
            {at > 0 && "+"}
            <kbd>{key}</kbd>
          </span>
        ))}
    </p>
  );
}

export function ShortcutsSettingsSection() {
  const { t } = useTranslation();
  return (
    <div className="settings-section">
      <SectionHeader
        icon={<Keyboard size={14} aria-hidden="true" />}
        tone="info"
        eyebrow={t("appSections.hero.shortcuts.eyebrow", { defaultValue: "Keyboard" })}
        title={t("appSections.hero.shortcuts.title", { defaultValue: "Shortcuts" })}
        description={t("appSections.hero.shortcuts.description", {
          defaultValue: "Trigger dictation, refine selected text, and play back speech without leaving your keyboard.",
        })}
        illustration={
          <HeaderIllustration>
            <p>{t("appSections.shortcuts.preview.title", { defaultValue: "Quick keys" })}</p>
            <ExampleKeys />
            <p>
              {t("appSections.shortcuts.preview.subtitle", {
                defaultValue: "Tap a chord to record dictation, refine, or listen.",
              })}
            </p>
          </HeaderIllustration>
        }
      />
      <DesktopShortcutsHint />
      {GROUPS.map(({ group, title, description, ids }) => (
        <SettingsGroup
          key={group}
          title={t(`appSections.shortcuts.groups.${group}.title`, { defaultValue: title })}
          description={t(`appSections.shortcuts.groups.${group}.description`, { defaultValue: description })}
        >
          {ids.map((id) => (
            <ShortcutEditor key={id} shortcutId={id} />
          ))}
          {group === "dictate" && <PushToTalkRow />}
        </SettingsGroup>
      ))}
    </div>
  );
}
