// Which command writes each settings key, and how its value travels.
import type { CommandResult } from "../lib/commandResult";
import { commands } from "../bindings/commands";

// Values arrive untyped from the controls; each command states its own argument type.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Write = (value: any) => Promise<CommandResult<unknown, string>>;

// Written by `change_<key>_setting` with the value as its one argument.
const PLAIN_KEYS = [
  "audio_feedback",
  "audio_feedback_volume",
  "sound_theme",
  "app_theme",
  "app_font_scale",
  "start_hidden",
  "translate_to_english",
  "selected_language",
  "translation_output_mode",
  "translation_target_language",
  "translation_route_preference",
  "translation_model_ids",
  "translation_bilingual_layout",
  "translation_translate_snippets",
  "translation_destination_mode",
  "selection_translation_destination_mode",
  "tts_enabled",
  "tts_engine_preference",
  "tts_auto_readback_mode",
  "tts_auto_readback_scope",
  "tts_readback_text_mode",
  "tts_default_voice_id",
  "tts_rate",
  "tts_volume",
  "tts_stop_on_record",
  "audio_enhancement_enabled",
  "audio_enhancement_model",
  "acoustic_profile",
  "speech_runtime_path",
  "tts_model_store_path",
  "external_model_storage_enabled",
  "external_model_storage_auto_detect",
  "external_model_storage_path",
  "overlay_position",
  "recording_overlay_style",
  "debug_mode",
  "show_technical_features",
  "custom_filler_words",
  "word_correction_threshold",
  "paste_method",
  "typing_tool",
  "external_script_path",
  "clipboard_handling",
  "auto_submit",
  "auto_submit_key",
  "post_process_enabled",
  "adaptive_selection_rewrite_enabled",
  "cloud_selection_rewrite_allowed",
  "markdown_export_enabled",
  "markdown_export_dir",
  "markdown_export_min_words",
  "markdown_export_content_source",
  "markdown_export_frontmatter",
  "markdown_export_include_rewrite_selection",
  "markdown_export_include_failed_paste",
  "local_privacy_mode",
  "screen_context_enabled",
  "screen_context_excluded_bundle_ids",
  "screen_context_pause_on_idle",
  "screen_context_idle_threshold_ms",
  "context_capture_mode",
  "screen_context_ocr_quality",
  "screen_context_ocr_engine",
  "screen_context_ocr_timeout_ms",
  "screen_context_token_budget",
  "screen_context_stale_threshold_ms",
  "post_process_mode",
  "post_process_cleanup_level",
  "max_rewrite_strength",
  "show_preview_before_paste",
  "fallback_to_raw_on_failure",
  "app_aware_tone_enabled",
  "write_rules_url_capture_enabled",
  "mute_while_recording",
  "append_trailing_space",
  "app_language",
  "global_language_sync_enabled",
  "experimental_enabled",
  "show_tray_icon",
  "correction_tracking_enabled",
  "file_transcription_apply_dictionary",
  "snippets_enabled",
];

// These pass a missing value as null.
const NULLABLE_KEYS = new Set([
  "tts_default_voice_id",
  "speech_runtime_path",
  "tts_model_store_path",
  "external_model_storage_path",
  "markdown_export_dir",
]);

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

const plainWrite = (key: string): Write => {
  const method = (commands as unknown as Record<string, Write>)[camelCase(`change_${key}_setting`)];
  return NULLABLE_KEYS.has(key) ? (v) => method(v ?? null) : method;
};

const WRITES: ReadonlyMap<string, Write> = new Map([
  ...PLAIN_KEYS.map((key): [string, Write] => [key, plainWrite(key)]),
  ...Object.entries(SPECIAL_WRITES),
]);

/** The call that writes `key`, or undefined when no command writes it. */
export function settingWrite(key: string): Write | undefined {
  return WRITES.get(key);
}

export const WRITABLE_KEY_COUNT = WRITES.size;
