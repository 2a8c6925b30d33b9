// Tells that the settings could not be saved, or that stored values could not be read, in the
// shell's own sentences.
import { commands } from "../bindings/commands";
import { useShellList, type ShellList } from "../lib/useShellList";
import { NoticeList, sentencesOf } from "./NoticeList";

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
  return <NoticeList notices={useSettingsNotices()} testId="settings-notices" />;
}
