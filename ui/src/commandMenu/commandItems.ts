// The menu's fixed items and the jumps to the current view's sections.
import { commands } from "../bindings/commands";
import { finalText } from "../home/historyText";
import type { SectionEntry, View } from "../shell/sections";
import { translate } from "../stores/translate";
import { THEMES, type Theme } from "../theme/themes";

export interface CommandItem {
  id: string;
  title: string;
  subtitle?: string;
  group: string;
  keywords?: readonly string[];
  shortcut?: readonly string[];
  run: () => void;
}

export interface CommandContext {
  selectMode: (mode: "dictate" | "refine" | "listen", section?: string) => void;
  openSettings: () => void;
  showSection: (id: string) => void;
  setTheme: (theme: Theme) => void;
  postProcessEnabled: boolean;
  setPostProcess: (enabled: boolean) => void;
  view: View;
  sections: readonly SectionEntry[];
}

const GROUPS = {
  navigate: ["navigate", "Navigate"],
  actions: ["actions", "Actions"],
  open: ["open", "Open"],
  theme: ["theme", "Theme"],
  jumpTo: ["jumpTo", "Jump to"],
} as const;

const group = (name: keyof typeof GROUPS) => translate(`commandMenu.groups.${GROUPS[name][0]}`, GROUPS[name][1]);
const action = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
  translate(`commandMenu.actions.${key}`, fallback, values);

function logFailure(name: string) {
  return (error: unknown) => console.error(`Failed to ${name}:`, error);
}

async function copyLastTranscription() {
  try {
    const latest = await commands.getLatestHistoryEntry();
    if (latest.status !== "ok" || !latest.data) return;
    const text = finalText(latest.data);
    if (text) await navigator.clipboard.writeText(text);
  } catch (error) {
    console.error("Failed to copy last transcription:", error);
  }
}

const themeName = (theme: Theme) =>
  translate(`commandMenu.themes.${theme}`, theme.charAt(0).toUpperCase() + theme.slice(1));

function fixedItems(context: CommandContext): CommandItem[] {
  const on = context.postProcessEnabled;
  return [
    {
      id: "nav.dictate",
      group: group("navigate"),
      title: action("startDictation", "Go to Dictate"),
      subtitle: action("startDictationSubtitle", "Home, history and dictation tools"),
      keywords: ["dictation", "record"],
      run: () => context.selectMode("dictate"),
    },
    {
      id: "nav.refine",
      group: group("navigate"),
      title: action("goToRefine", "Go to Refine"),
      keywords: ["post-process", "edit"],
      run: () => context.selectMode("refine"),
    },
    {
      id: "nav.listen",
      group: group("navigate"),
      title: action("goToListen", "Go to Listen"),
      keywords: ["tts", "voice"],
      run: () => context.selectMode("listen"),
    },
    {
      id: "nav.settings",
      group: group("navigate"),
      title: action("openSettings", "Open Settings"),
      keywords: ["preferences", "config"],
      shortcut: ["Ctrl", ","],
      run: context.openSettings,
    },
    {
      id: "post-process.toggle",
      group: group("actions"),
      title: on
        ? action("disablePostProcess", "Turn off refinement")
        : action("enablePostProcess", "Turn on refinement"),
      subtitle: on ? action("postProcessOn", "Refinement is on") : action("postProcessOff", "Refinement is off"),
      keywords: ["ai", "cleanup", "rewrite"],
      run: () => context.setPostProcess(!on),
    },
    {
      id: "history.open-last",
      group: group("actions"),
      title: action("openLastTranscription", "Open last transcription"),
      subtitle: action("openLastTranscriptionSubtitle", "Show it in Home"),
      keywords: ["recent", "latest", "history"],
      run: () => context.selectMode("dictate", "history"),
    },
    {
      id: "history.copy-last",
      group: group("actions"),
      title: action("copyLastTranscription", "Copy last transcription"),
      subtitle: action("copyLastTranscriptionSubtitle", "Put its text on the clipboard"),
      keywords: ["clipboard", "recent", "latest"],
      run: () => void copyLastTranscription(),
    },
    {
      id: "action.cancel",
      group: group("actions"),
      title: action("cancelOperation", "Cancel current operation"),
      keywords: ["stop", "abort", "esc"],
      run: () => void commands.cancelOperation().catch(logFailure("cancel the operation")),
    },
    {
      id: "open.recordings",
      group: group("open"),
      title: action("openRecordings", "Open recordings folder"),
      run: () => void commands.openRecordingsFolder().catch(logFailure("open the recordings folder")),
    },
    {
      id: "open.logs",
      group: group("open"),
      title: action("openLogs", "Open log folder"),
      run: () => void commands.openLogDir().catch(logFailure("open the log folder")),
    },
    {
      id: "open.appdata",
      group: group("open"),
      title: action("openAppData", "Open app data folder"),
      run: () => void commands.openAppDataDir().catch(logFailure("open the app data folder")),
    },
  ];
}

function themeItems(context: CommandContext): CommandItem[] {
  return THEMES.map((theme) => ({
    id: `theme.${theme}`,
    group: group("theme"),
    title: action("switchTheme", "Switch to {{name}} theme", { name: themeName(theme) }),
    keywords: ["appearance", "color"],
    run: () => context.setTheme(theme),
  }));
}

function jumpItems(context: CommandContext): CommandItem[] {
  const jumps: CommandItem[] = context.sections.map((entry) => {
    const label = translate(entry.labelKey, entry.defaultLabel ?? entry.id);
    return {
      id: `jump.${context.view}.${entry.id}`,
      group: group("jumpTo"),
      title: action("jumpTo", "Jump to {{label}}", { label }),
      subtitle: context.view,
      run: () => context.showSection(entry.id),
    };
  });
  return [
    ...jumps,
    {
      id: "jump.refine.write-profiles",
      group: group("jumpTo"),
      title: action("applyWriteProfile", "Apply a dictation mode"),
      subtitle: action("applyWriteProfileSubtitle", "Open Dictation Modes"),
      run: () => context.selectMode("refine", "write-profiles"),
    },
    {
      id: "jump.refine.phrase-keys",
      group: group("jumpTo"),
      title: action("insertPhraseKey", "Insert a phrase key"),
      subtitle: action("insertPhraseKeySubtitle", "Open Phrase Keys"),
      run: () => context.selectMode("refine", "phrase-keys"),
    },
  ];
}

export function commandItems(context: CommandContext): CommandItem[] {
  return [...fixedItems(context), ...themeItems(context), ...jumpItems(context)];
}
