// Tells that the settings could not be saved, or that stored values could not be read, in the
// shell's own sentences.
import { commands } from "../bindings/commands";
import { useShellList, type ShellList } from "../lib/useShellList";
import { Notice } from "../settings/Notice";

function sentencesOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((item): item is string => typeof item === "string") : [];
}

const SETTINGS_NOTICES: ShellList<string> = {
  event: "settings-notices-changed",
  read: () => commands.getSettingsNotices(),
  parse: sentencesOf,
  failure: "Failed to read the settings notices:",
};

/** What the shell knows now, then every change it announces. */
export function useSettingsNotices(): string[] {
  return useShellList(SETTINGS_NOTICES);
}

export function SettingsNotice() {
  const notices = useSettingsNotices();
  if (notices.length === 0) return null;
  return (
    <div className="shell-notices" data-testid="settings-notices">
      {notices.map((text) => (
        <Notice key={text} variant="warning">
          <p>{text}</p>
        </Notice>
      ))}
    </div>
  );
}
