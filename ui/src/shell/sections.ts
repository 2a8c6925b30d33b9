// The sections of the main window: which view lists them, in what order, and how they look.

export type Mode = "dictate" | "refine" | "listen";
export type View = Mode | "settings";
export type Tone = "accent" | "blue" | "gold" | "green" | "red" | "teal" | "violet";
type Group = "settingsBasics" | "settingsIntelligence" | "settingsSystem";

export interface SectionEntry {
  id: string;
  view: View;
  labelKey: string;
  defaultLabel?: string;
  tone: Tone;
  group?: Group;
}

export const MODES: readonly Mode[] = ["dictate", "refine", "listen"];

const row = (
  view: View,
  id: string,
  labelKey: string,
  tone: Tone,
  extra: Partial<SectionEntry> = {},
): SectionEntry => ({
  id,
  view,
  labelKey: `appSections.nav.${labelKey}`,
  tone,
  ...extra,
});

export const SECTION_CATALOGUE: readonly SectionEntry[] = [
  row("dictate", "history", "dictate.history", "blue", { defaultLabel: "Home" }),
  row("dictate", "corrections", "dictate.corrections", "teal", { defaultLabel: "Corrections" }),
  row("dictate", "file-transcription", "dictate.fileTranscription", "gold", { defaultLabel: "File Transcription" }),
  row("dictate", "meetings", "dictate.meetings", "violet", { defaultLabel: "Meetings" }),
  row("dictate", "reader", "dictate.reader", "green", { defaultLabel: "Reader" }),
  row("dictate", "enhance-audio", "dictate.enhanceAudio", "violet", { defaultLabel: "Enhance Audio" }),
  row("refine", "write-profiles", "refine.writeProfiles", "gold", { defaultLabel: "Dictation Modes" }),
  row("refine", "phrase-keys", "refine.phraseKeys", "teal", { defaultLabel: "Phrase Keys" }),
  row("refine", "translation", "refine.translation", "blue", { defaultLabel: "Translation" }),
  row("listen", "story-studio", "listen.studio", "green", { defaultLabel: "Story Studio" }),
  row("listen", "voice-design", "listen.voiceDesign", "blue", { defaultLabel: "Voice Design" }),
  row("listen", "voice-cloning", "listen.voiceCloning", "teal", { defaultLabel: "Voice Cloning" }),
  row("listen", "voice-changer", "listen.voiceChanger", "violet", { defaultLabel: "Voice Changer" }),
  row("listen", "story-audio-history", "listen.generatedAudio", "gold", { defaultLabel: "Generated Audio" }),
  row("settings", "general", "settings.general", "accent", { group: "settingsBasics", defaultLabel: "General" }),
  row("settings", "shortcuts", "settings.shortcuts", "violet", { group: "settingsBasics", defaultLabel: "Shortcuts" }),
  row("settings", "recording-devices", "settings.recordingDevices", "blue", {
    group: "settingsBasics",
    defaultLabel: "Recording & Devices",
  }),
  row("settings", "output-paste", "settings.outputPaste", "teal", {
    group: "settingsBasics",
    defaultLabel: "Output & Paste",
  }),
  row("settings", "corrections-settings", "settings.correctionsSettings", "green", {
    group: "settingsIntelligence",
    defaultLabel: "Corrections",
  }),
  row("settings", "ai-setup", "settings.aiSetup", "gold", { group: "settingsIntelligence", defaultLabel: "AI Setup" }),
  row("settings", "model-testing", "settings.modelTesting", "violet", {
    group: "settingsIntelligence",
    defaultLabel: "Model Testing",
  }),
  row("settings", "screen-context", "settings.screenContext", "blue", {
    group: "settingsIntelligence",
    defaultLabel: "Screen Context",
  }),
  row("settings", "privacy", "settings.privacy", "green", {
    group: "settingsSystem",
    defaultLabel: "Privacy & Storage",
  }),
  row("settings", "legal-model-terms", "settings.legal", "red", {
    group: "settingsSystem",
    defaultLabel: "Legal & Model Terms",
  }),
  row("settings", "automation-agents", "settings.automationAgents", "blue", {
    group: "settingsSystem",
    defaultLabel: "Automation & Agents",
  }),
  row("settings", "diagnostics", "settings.diagnostics", "violet", {
    group: "settingsSystem",
    defaultLabel: "Diagnostics",
  }),
  row("settings", "about", "settings.about", "blue", { group: "settingsSystem", defaultLabel: "About" }),
];

export const GROUP_DEFAULTS: Record<Group, string> = {
  settingsBasics: "Basics",
  settingsIntelligence: "Intelligence",
  settingsSystem: "System",
};

export const TONE_COLOURS: Record<Tone, string> = {
  accent: "var(--accent)",
  blue: "var(--info)",
  gold: "var(--voice)",
  green: "var(--success)",
  red: "var(--danger)",
  teal: "var(--accent-teal)",
  violet: "var(--accent-2)",
};

// Only the lab tier is ever hidden, so the other feature groups need no table here.
const LAB_SECTIONS = new Set(["model-testing", "automation-agents"]);

export function sectionsOf(view: View, experimental: boolean): SectionEntry[] {
  return SECTION_CATALOGUE.filter((entry) => entry.view === view && (experimental || !LAB_SECTIONS.has(entry.id)));
}

export function aliasSection(view: View, id: string): string {
  return view === "listen" && id === "create-voices" ? "voice-design" : id;
}

export const isMode = (view: unknown): view is Mode => MODES.includes(view as Mode);
