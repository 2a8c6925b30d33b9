// The content of each section, loaded the first time it is shown and again after a failed load.
import type { ComponentType, LazyExoticComponent } from "react";
import { reloadableLazy, type PageLoader } from "../lib/reloadableLazy";
import { SETTINGS_SECTIONS, SettingsView, type SettingsSectionId } from "../settings/SettingsView";
import { settingsUpdateChecker } from "../updates/settingsUpdateChecker";
import { updateStore } from "../updates/updateStore";

// The settings view loads its sections itself; the section only binds its id and the checker.
const settingsSection =
  (id: SettingsSectionId): PageLoader =>
  async () => {
    const checker = settingsUpdateChecker(updateStore());
    return { default: () => <SettingsView section={id} updateChecker={checker} /> };
  };

const LOADERS: Record<string, PageLoader> = {
  history: () => import("../home/DictateHistorySection").then((m) => ({ default: m.DictateHistorySection })),
  "file-transcription": () =>
    import("../fileTranscription/FileTranscriptionSection").then((m) => ({ default: m.FileTranscriptionSection })),
  corrections: () => import("../dictionary/DictionarySection").then((m) => ({ default: m.DictionarySection })),
  "enhance-audio": () =>
    import("../enhanceAudio/EnhanceAudioSection").then((m) => ({ default: m.EnhanceAudioSection })),
  reader: () => import("../reader/ReaderSection").then((m) => ({ default: m.ReaderSection })),
  meetings: () => import("../meetings/MeetingsSection").then((m) => ({ default: m.MeetingsSection })),
  "write-profiles": () => import("../refine/DictationModesSection").then((m) => ({ default: m.RefineProfilesSection })),
  "phrase-keys": () => import("../refine/PhraseKeysSection").then((m) => ({ default: m.RefinePhraseKeysSection })),
  translation: () => import("../refine/TranslationSection").then((m) => ({ default: m.TranslationSection })),
  "voice-design": () => import("../listen/VoiceDesignSection").then((m) => ({ default: m.ListenVoiceDesignSection })),
  "voice-cloning": () =>
    import("../listen/VoiceCloningSection").then((m) => ({ default: m.ListenVoiceCloningSection })),
  "voice-changer": () =>
    import("../listen/VoiceChangerSection").then((m) => ({ default: m.ListenVoiceChangerSection })),
  "story-studio": () =>
    import("../listen/story/StoryStudioSection").then((m) => ({ default: m.StoryStudioAppSection })),
  "story-audio-history": () =>
    import("../listen/generated/GeneratedAudioSection").then((m) => ({ default: m.StoryAudioHistoryAppSection })),
  ...Object.fromEntries(SETTINGS_SECTIONS.map((id) => [id, settingsSection(id)])),
};

const PAGES = new Map(Object.entries(LOADERS).map(([id, load]) => [id, reloadableLazy(load)]));

/** The section's page, or nothing while that page does not exist yet. */
export function sectionContent(id: string): LazyExoticComponent<ComponentType> | null {
  return PAGES.get(id)?.() ?? null;
}
