// The content of each section, loaded the first time it is shown.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { SETTINGS_SECTIONS, SettingsView, type SettingsSectionId } from "../settings/SettingsView";
import { settingsUpdateChecker } from "../updates/settingsUpdateChecker";
import { updateStore } from "../updates/updateStore";

// The settings view loads its sections itself; the section only binds its id and the checker.
const settingsSection = (id: SettingsSectionId) =>
  lazy(async () => {
    const checker = settingsUpdateChecker(updateStore());
    return { default: () => <SettingsView section={id} updateChecker={checker} /> };
  });

const CONTENT: Record<string, LazyExoticComponent<ComponentType>> = {
  history: lazy(() => import("../home/DictateHistorySection").then((m) => ({ default: m.DictateHistorySection }))),
  "file-transcription": lazy(() => import("../fileTranscription/FileTranscriptionSection").then((m) => ({ default: m.FileTranscriptionSection }))),
  corrections: lazy(() => import("../dictionary/DictionarySection").then((m) => ({ default: m.DictionarySection }))),
  "enhance-audio": lazy(() => import("../enhanceAudio/EnhanceAudioSection").then((m) => ({ default: m.EnhanceAudioSection }))),
  reader: lazy(() => import("../reader/ReaderSection").then((m) => ({ default: m.ReaderSection }))),
  meetings: lazy(() => import("../meetings/MeetingsSection").then((m) => ({ default: m.MeetingsSection }))),
  "write-profiles": lazy(() => import("../refine/DictationModesSection").then((m) => ({ default: m.RefineProfilesSection }))),
  "phrase-keys": lazy(() => import("../refine/PhraseKeysSection").then((m) => ({ default: m.RefinePhraseKeysSection }))),
  translation: lazy(() => import("../refine/TranslationSection").then((m) => ({ default: m.TranslationSection }))),
  "voice-design": lazy(() => import("../listen/VoiceDesignSection").then((m) => ({ default: m.ListenVoiceDesignSection }))),
  "voice-cloning": lazy(() => import("../listen/VoiceCloningSection").then((m) => ({ default: m.ListenVoiceCloningSection }))),
  "voice-changer": lazy(() => import("../listen/VoiceChangerSection").then((m) => ({ default: m.ListenVoiceChangerSection }))),
  "story-studio": lazy(() => import("../listen/story/StoryStudioSection").then((m) => ({ default: m.StoryStudioAppSection }))),
  "story-audio-history": lazy(() => import("../listen/generated/GeneratedAudioSection").then((m) => ({ default: m.StoryAudioHistoryAppSection }))),
  ...Object.fromEntries(SETTINGS_SECTIONS.map((id) => [id, settingsSection(id)])),
};

/** The section's page, or nothing while that page does not exist yet. */
export function sectionContent(id: string): LazyExoticComponent<ComponentType> | null {
  return CONTENT[id] ?? null;
}
