// Names what the program started without (a service that could not start), in the shell's own
// sentences, for as long as it runs.
import { commands } from "../bindings/commands";
import { useShellList, type ShellList } from "../lib/useShellList";
import { NoticeList, sentencesOf } from "./NoticeList";

const STARTUP_NOTICES: ShellList<string> = {
  event: "startup-notices-changed",
  read: () => commands.getStartupNotices(),
  parse: sentencesOf,
  failure: "Failed to read the start-up notices:",
};

export function StartupNotice() {
  return <NoticeList notices={useShellList(STARTUP_NOTICES)} testId="startup-notices" />;
}
