// Which command writes each settings key, and how its value travels.
import type { CommandResult } from "../lib/commandResult";
import { commands, settingSetters } from "../bindings/commands";

// Values arrive untyped from the controls; each command states its own argument type.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Write = (value: any) => Promise<CommandResult<unknown, string>>;

/** Keys the store keeps locally without telling the shell. */
export const LOCAL_ONLY_KEYS = new Set(["bindings", "selected_model"]);

const orDefaultDevice = (name: string | null | undefined): string =>
  name === "Default" || name === null || name === undefined ? "default" : name;

const SPECIAL_WRITES: Record<string, Write> = {
  always_on_microphone: commands.updateMicrophoneMode,
  autostart_enabled: commands.changeAutostartSetting,
  update_checks_enabled: commands.changeUpdateChecksSetting,
  enable_crash_reporting: commands.changeCrashReportingSetting,
  enable_usage_analytics: commands.changeUsageAnalyticsSetting,
  push_to_talk: commands.changePttSetting,
  audio_ducking_enabled: commands.changeAudioDuckingSetting,
  selected_microphone: (v) => commands.setSelectedMicrophone(orDefaultDevice(v)),
  clamshell_microphone: (v) => commands.setClamshellMicrophone(v === "Default" ? "default" : v),
  selected_output_device: (v) => commands.setSelectedOutputDevice(orDefaultDevice(v)),
  recording_retention_period: commands.updateRecordingRetentionPeriod,
  translation_provider_id: commands.setTranslationProvider,
  custom_words: commands.updateCustomWords,
  history_limit: commands.updateHistoryLimit,
  history_auto_analyze_speakers_long_recordings_enabled: commands.updateHistoryAutoAnalyzeSpeakersLongRecordingsEnabled,
  history_auto_analyze_speakers_min_duration_ms: commands.updateHistoryAutoAnalyzeSpeakersMinDurationMs,
  screen_context_ocr_neural_model_id: (v) => commands.setOcrModelSelection(v ?? null),
  post_process_selected_prompt_id: commands.setPostProcessSelectedPrompt,
  personal_dictionary: commands.updatePersonalDictionary,
  tone_definitions: commands.updateToneDefinitions,
  log_level: (v) => commands.setLogLevel(v ?? "info"),
  snippets: commands.updateSnippets,
  model_unload_timeout: commands.setModelUnloadTimeout,
};

const camelCase = (name: string) => name.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());

// Written by `change_<key>_setting` with the value as its one argument; a missing value that may
// be null travels as null.
const plainWrite = (key: string, nullable: boolean): Write => {
  const method = (commands as unknown as Record<string, Write>)[camelCase(`change_${key}_setting`)];
  return nullable ? (v) => method(v ?? null) : method;
};

const WRITES: ReadonlyMap<string, Write> = new Map([
  ...Object.entries(settingSetters).map(([key, nullable]): [string, Write] => [key, plainWrite(key, nullable)]),
  ...Object.entries(SPECIAL_WRITES),
]);

/** The call that writes `key`, or undefined when no command writes it. */
export function settingWrite(key: string): Write | undefined {
  return WRITES.get(key);
}
