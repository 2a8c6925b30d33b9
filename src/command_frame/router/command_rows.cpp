#include "command_frame/router/command_rows.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace wim_dax::command_frame::router {
namespace {

constexpr std::array<CommandRow, kCommandCount> kRows{{
    signed_row("change_binding", CommandMode::Router, Signature::BindingOfTwoTexts,
               "id; binding"),  // 1
    signed_row("reset_binding", CommandMode::Router, Signature::BindingOfText, "id"),
    signed_row("change_ptt_setting", CommandMode::Router, Signature::FlagSetter, "enabled"),
    signed_row("change_audio_feedback_setting", CommandMode::Router, Signature::FlagSetter,
               "enabled"),
    signed_row("change_audio_feedback_volume_setting", CommandMode::Router,
               Signature::Float32Setter, "volume"),
    signed_row("change_sound_theme_setting", CommandMode::DeliveringThread, Signature::TextSetter,
               "theme"),
    signed_row("change_app_theme_setting", CommandMode::DeliveringThread, Signature::TextSetter,
               "theme"),
    signed_row("change_app_font_scale_setting", CommandMode::Router, Signature::Float32Setter,
               "scale"),
    signed_row("change_start_hidden_setting", CommandMode::DeliveringThread, Signature::FlagSetter,
               "enabled"),
    signed_row("change_autostart_setting", CommandMode::DeliveringThread, Signature::FlagSetter,
               "enabled"),  // 10
    signed_row("change_translate_to_english_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_selected_language_setting", CommandMode::Router, Signature::TextSetter,
               "language"),
    signed_row("change_translation_output_mode_setting", CommandMode::Router, Signature::TextSetter,
               "mode"),
    signed_row("change_translation_target_language_setting", CommandMode::Router,
               Signature::TextSetter, "language"),
    signed_row("change_translation_route_preference_setting", CommandMode::Router,
               Signature::TextSetter, "route"),
    signed_row("change_translation_bilingual_layout_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "layout"),
    signed_row("change_translation_translate_snippets_setting", CommandMode::Router,
               Signature::FlagSetter, "enabled"),
    signed_row("change_translation_destination_mode_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "mode"),
    signed_row("change_selection_translation_destination_mode_setting", CommandMode::Router,
               Signature::TextSetter, "mode"),
    signed_row("change_tts_enabled_setting", CommandMode::Router, Signature::FlagSetter,
               "enabled"),  // 20
    signed_row("change_tts_engine_preference_setting", CommandMode::Router, Signature::TextSetter,
               "preference"),
    signed_row("change_tts_auto_readback_mode_setting", CommandMode::Router, Signature::TextSetter,
               "mode"),
    signed_row("change_tts_auto_readback_scope_setting", CommandMode::Router, Signature::TextSetter,
               "scope"),
    signed_row("change_tts_readback_text_mode_setting", CommandMode::Router, Signature::TextSetter,
               "mode"),
    signed_row("change_tts_default_voice_id_setting", CommandMode::DeliveringThread,
               Signature::NullableTextSetter, "voice_id"),
    signed_row("change_tts_rate_setting", CommandMode::DeliveringThread, Signature::Float32Setter,
               "rate"),
    signed_row("change_tts_volume_setting", CommandMode::DeliveringThread, Signature::Float32Setter,
               "volume"),
    signed_row("change_tts_stop_on_record_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_audio_enhancement_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_audio_enhancement_model_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "model"),  // 30
    {"change_acoustic_profile_setting", CommandMode::Task, "profile: string",
     "none or error string"},
    signed_row("change_tts_model_store_path_setting", CommandMode::DeliveringThread,
               Signature::NullableTextSetter, "path"),
    signed_row("change_external_model_storage_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_external_model_storage_auto_detect_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_external_model_storage_path_setting", CommandMode::DeliveringThread,
               Signature::NullableTextSetter, "path"),
    signed_row("change_speech_runtime_path_setting", CommandMode::DeliveringThread,
               Signature::NullableTextSetter, "path"),
    signed_row("change_overlay_position_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "position"),
    signed_row("change_recording_overlay_style_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "style"),
    signed_row("change_debug_mode_setting", CommandMode::DeliveringThread, Signature::FlagSetter,
               "enabled"),
    signed_row("change_show_technical_features_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),  // 40
    {"change_word_correction_threshold_setting", CommandMode::DeliveringThread,
     "threshold: float64", "none or error string"},
    signed_row("change_paste_method_setting", CommandMode::DeliveringThread, Signature::TextSetter,
               "method"),
    {"get_available_typing_tools", CommandMode::DeliveringThread, "", "list<string>"},
    signed_row("change_typing_tool_setting", CommandMode::DeliveringThread, Signature::TextSetter,
               "tool"),
    signed_row("change_external_script_path_setting", CommandMode::DeliveringThread,
               Signature::NullableTextSetter, "path"),
    signed_row("change_clipboard_handling_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "handling"),
    signed_row("change_auto_submit_setting", CommandMode::DeliveringThread, Signature::FlagSetter,
               "enabled"),
    signed_row("change_auto_submit_key_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "key"),
    signed_row("change_post_process_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_adaptive_selection_rewrite_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),  // 50
    signed_row("change_cloud_selection_rewrite_allowed_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "allowed"),
    signed_row("change_markdown_export_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_markdown_export_dir_setting", CommandMode::DeliveringThread,
               Signature::NullableTextSetter, "path"),
    {"change_markdown_export_min_words_setting", CommandMode::DeliveringThread, "min_words: size",
     "none or error string"},
    signed_row("change_markdown_export_content_source_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "source"),
    signed_row("change_markdown_export_frontmatter_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_markdown_export_include_rewrite_selection_setting",
               CommandMode::DeliveringThread, Signature::FlagSetter, "enabled"),
    signed_row("change_markdown_export_include_failed_paste_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_local_privacy_mode_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("set_onboarding_completed", CommandMode::DeliveringThread, Signature::FlagSetter,
               "completed",
               "Persist whether the first-run onboarding wizard has been completed. The\n"
               "frontend calls this when the wizard finishes so subsequent launches skip\n"
               "straight to the app, while a fresh install (no stored flag) always shows\n"
               "onboarding regardless of which speech models happen to be available."),  // 60
    signed_row("change_screen_context_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_screen_context_excluded_bundle_ids_setting", CommandMode::DeliveringThread,
               Signature::TextListSetter, "bundle_ids"),
    signed_row("change_screen_context_pause_on_idle_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_screen_context_idle_threshold_ms_setting", CommandMode::DeliveringThread,
               Signature::Uint32Setter, "threshold_ms"),
    signed_row("change_context_capture_mode_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "mode"),
    signed_row("change_screen_context_ocr_quality_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "quality"),
    signed_row("change_screen_context_ocr_engine_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "engine"),
    signed_row("change_screen_context_ocr_timeout_ms_setting", CommandMode::DeliveringThread,
               Signature::Uint32Setter, "timeout_ms"),
    signed_row("change_screen_context_token_budget_setting", CommandMode::DeliveringThread,
               Signature::Uint32Setter, "token_budget"),
    signed_row("change_screen_context_stale_threshold_ms_setting", CommandMode::DeliveringThread,
               Signature::Uint32Setter, "stale_threshold_ms"),  // 70
    signed_row("change_post_process_mode_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "mode"),
    signed_row("change_post_process_cleanup_level_setting", CommandMode::DeliveringThread,
               Signature::TextSetter, "level"),
    signed_row("change_experimental_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_post_process_base_url_setting", CommandMode::DeliveringThread,
               Signature::TwoTextSetter, "provider_id; base_url"),
    signed_row("change_post_process_api_key_setting", CommandMode::DeliveringThread,
               Signature::TwoTextSetter, "provider_id; api_key"),
    signed_row("change_post_process_model_setting", CommandMode::DeliveringThread,
               Signature::TwoTextSetter, "provider_id; model"),
    signed_row("change_translation_model_setting", CommandMode::DeliveringThread,
               Signature::TwoTextSetter, "provider_id; model"),
    signed_row("change_translation_model_ids_setting", CommandMode::DeliveringThread,
               Signature::TextMapSetter, "model_ids"),
    signed_row("set_post_process_provider", CommandMode::DeliveringThread, Signature::TextSetter,
               "provider_id"),
    signed_row("set_translation_provider", CommandMode::DeliveringThread, Signature::TextSetter,
               "provider_id"),  // 80
    signed_row("fetch_post_process_models", CommandMode::Task, Signature::TextListOfText,
               "provider_id"),
    signed_row("add_post_process_prompt", CommandMode::DeliveringThread,
               Signature::PromptOfTwoTexts, "name; prompt"),
    signed_row("update_post_process_prompt", CommandMode::DeliveringThread,
               Signature::ThreeTextSetter, "id; name; prompt"),
    signed_row("delete_post_process_prompt", CommandMode::DeliveringThread, Signature::TextSetter,
               "id"),
    signed_row("set_post_process_selected_prompt", CommandMode::DeliveringThread,
               Signature::TextSetter, "id"),
    signed_row("update_custom_words", CommandMode::DeliveringThread, Signature::TextListSetter,
               "words"),
    {"change_custom_filler_words_setting", CommandMode::DeliveringThread, "words: list<string>?",
     "none or error string"},
    signed_row("update_personal_dictionary", CommandMode::DeliveringThread,
               Signature::DictionarySetter, "entries"),
    {"change_max_rewrite_strength_setting", CommandMode::DeliveringThread, "strength: uint8",
     "none or error string"},
    signed_row("change_show_preview_before_paste_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),  // 90
    signed_row("change_fallback_to_raw_on_failure_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_app_aware_tone_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    {"change_write_rules_enabled_setting", CommandMode::DeliveringThread, "enabled: bool?",
     "none or error string",
     "Set the explicit Write-Profiles master toggle. Pass `null` to\n"
     "clear the override and inherit from `app_aware_tone_enabled`."},
    signed_row("update_tone_definitions", CommandMode::DeliveringThread,
               Signature::ToneDefinitionsSetter, "definitions"),
    signed_row("suspend_binding", CommandMode::DeliveringThread, Signature::TextSetter, "id",
               "Temporarily unregister a binding while the user is editing it in the UI.\n"
               "This avoids firing the action while keys are being recorded."),
    signed_row("resume_binding", CommandMode::DeliveringThread, Signature::TextSetter, "id",
               "Re-register the binding after the user has finished editing."),
    signed_row("change_mute_while_recording_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_audio_ducking_setting", CommandMode::DeliveringThread, Signature::FlagSetter,
               "enabled"),
    signed_row("change_append_trailing_space_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_app_language_setting", CommandMode::DeliveringThread, Signature::TextSetter,
               "language"),  // 100
    signed_row("change_global_language_sync_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_update_checks_setting", CommandMode::DeliveringThread, Signature::FlagSetter,
               "enabled"),
    signed_row("change_crash_reporting_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_usage_analytics_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row(
        "change_keyboard_implementation_setting", CommandMode::DeliveringThread,
        Signature::KeyboardImplementation, "implementation",
        "Change the keyboard implementation with runtime switching.\n"
        "This will unregister all shortcuts from the old implementation,\n"
        "validate shortcuts for the new implementation (resetting invalid ones to defaults),\n"
        "and register them with the new implementation."),
    {"get_keyboard_implementation", CommandMode::DeliveringThread, "", "string",
     "Get the current keyboard implementation"},
    signed_row("change_show_tray_icon_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_correction_tracking_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_file_transcription_apply_dictionary_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("change_snippets_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),  // 110
    signed_row("update_snippets", CommandMode::DeliveringThread, Signature::SnippetsSetter,
               "snippets"),
    signed_row("import_snippets", CommandMode::DeliveringThread, Signature::SizeOfText, "json"),
    signed_row("export_snippets", CommandMode::DeliveringThread, Signature::TextResult),
    signed_row("start_tolva_keys_recording", CommandMode::DeliveringThread, Signature::TextSetter,
               "binding_id", "Start key recording mode"),
    signed_row("stop_tolva_keys_recording", CommandMode::DeliveringThread, Signature::NoArguments,
               "", "Stop key recording mode"),
    signed_row("trigger_update_check", CommandMode::DeliveringThread, Signature::NoArguments),
    signed_row("show_main_window_command", CommandMode::DeliveringThread, Signature::NoArguments),
    {"cancel_operation", CommandMode::DeliveringThread, "", ""},
    signed_row("get_app_dir_path", CommandMode::DeliveringThread, Signature::TextResult),
    signed_row("get_external_model_storage_status", CommandMode::DeliveringThread,
               Signature::StorageStatus),  // 120
    {"get_external_model_storage_disconnect_event", CommandMode::DeliveringThread, "",
     "ExternalModelStorageDisconnectEvent?"},
    signed_row("refresh_external_model_storage", CommandMode::DeliveringThread,
               Signature::StorageStatus),
    signed_row("pick_external_model_storage_dir", CommandMode::Task, Signature::StorageStatus),
    signed_row("open_external_model_storage_dir", CommandMode::DeliveringThread,
               Signature::NoArguments),
    signed_row("get_app_settings", CommandMode::DeliveringThread, Signature::Settings),
    signed_row("get_default_settings", CommandMode::DeliveringThread, Signature::Settings),
    signed_row("get_log_dir_path", CommandMode::DeliveringThread, Signature::TextResult),
    signed_row("set_log_level", CommandMode::DeliveringThread, Signature::LogLevelSetter, "level"),
    signed_row("open_recordings_folder", CommandMode::DeliveringThread, Signature::NoArguments),
    signed_row("open_log_dir", CommandMode::DeliveringThread, Signature::NoArguments),  // 130
    signed_row("open_app_data_dir", CommandMode::DeliveringThread, Signature::NoArguments),
    {"check_apple_intelligence_available", CommandMode::DeliveringThread, "", "bool",
     "Check if Apple Intelligence is available on this device.\n"
     "Called by the frontend when the user selects Apple Intelligence provider."},
    signed_row("preview_post_process_text", CommandMode::Task, Signature::PreviewOfTextAndNullable,
               "text; app_bundle_id_override"),
    {"resolve_post_process_preview", CommandMode::DeliveringThread,
     "request_id: string; accepted: bool; final_text: string?", "none or error string"},
    signed_row("debug_analyze_post_process_route", CommandMode::DeliveringThread,
               Signature::RouteDebugOfText, "text"),
    signed_row("get_screen_context_diagnostics", CommandMode::DeliveringThread,
               Signature::ScreenContextDiagnostics),
    signed_row("get_frontmost_app_for_exclusion", CommandMode::DeliveringThread,
               Signature::FrontApp),
    signed_row("prepare_macos_permission_relaunch", CommandMode::DeliveringThread,
               Signature::TextSetter, "reason"),
    signed_row("open_screen_recording_settings", CommandMode::DeliveringThread,
               Signature::NoArguments),
    {"tts_speak", CommandMode::Task,
     "text: string; locale: string?; preferred_voice_id: string?; trigger: string?; "
     "remember_last_output: bool?",
     "none or error string"},  // 140
    {"tts_speak_with_preset", CommandMode::Task,
     "text: string; locale: string?; preset_id: string; trigger: string?; remember_last_output: "
     "bool?",
     "none or error string"},
    {"tts_speak_reader", CommandMode::Task,
     "text: string; locale: string?; preset_id: string?; playback_rate: float32?; trigger: "
     "string?; remember_last_output: bool?",
     "none or error string"},
    signed_row("export_reader_audio", CommandMode::Task, Signature::ReaderAudioExport,
               "units; output_path; playback_rate"),
    signed_row("export_reader_audiobook", CommandMode::Task, Signature::ReaderAudiobookExport,
               "document_id; chapters; output_path; format; playback_rate; language; title; "
               "author; cover_data_url",
               "Export a full audiobook (chaptered) from the document's reading units. WAV is\n"
               "written directly; `mp3` and `m4b` are encoded via ffmpeg with embedded\n"
               "chapter markers (and cover art when provided). Reuses the per-unit audio\n"
               "cache so a prepared document exports without re-synthesizing."),
    signed_row("get_reader_audio_cache_status", CommandMode::Task,
               Signature::ReaderAudioCacheStatus, "document_id; units; playback_rate; language"),
    signed_row("prepare_reader_audio_cache", CommandMode::Task, Signature::PrepareReaderAudioCache,
               "document_id; units; playback_rate; language"),
    signed_row("play_reader_audio_unit", CommandMode::Task, Signature::PlayReaderAudioUnit,
               "document_id; unit; playback_rate; language"),
    signed_row("synthesize_reader_audio_unit", CommandMode::Task,
               Signature::SynthesizeReaderAudioUnit, "document_id; unit; playback_rate; language",
               "Ensure a reader unit is synthesized to its cache WAV and return the on-disk\n"
               "path plus per-word timings, WITHOUT playing it. The frontend `<audio>`\n"
               "element plays the file (read via `readFile` → blob URL), which gives a\n"
               "precise timeline for word-by-word highlighting, gapless preloading, and\n"
               "resume. Timings are precise (Whisper forced alignment) when a `.words.json`\n"
               "sidecar exists (produced by `prepare_reader_audio_cache`), otherwise a\n"
               "deterministic proportional fallback derived from the audio duration."),
    signed_row("tts_stop", CommandMode::DeliveringThread, Signature::NoArguments),
    signed_row("get_available_tts_voices", CommandMode::Task, Signature::Voices),  // 150
    signed_row("get_tts_voices_for_selection", CommandMode::Task, Signature::VoicesForSelection,
               "provider_id; model_id"),
    signed_row("refresh_tts_voices", CommandMode::Task, Signature::Voices),
    {"preview_tts_voice", CommandMode::Task, "voice_id: string?; preview_text: string?",
     "none or error string"},
    {"preview_tts_voice_preset", CommandMode::Task, "preset_id: string; preview_text: string?",
     "none or error string"},
    {"preview_tts_voice_preset_draft", CommandMode::Task,
     "input: TtsVoicePresetInput; preview_text: string?", "none or error string"},
    {"prepare_sidecar_engine", CommandMode::Task, "provider_id: string", "none or error string"},
    signed_row("get_available_tts_packs", CommandMode::DeliveringThread, Signature::TtsPacks),
    signed_row("download_tts_pack", CommandMode::DeliveringThread, Signature::TextSetter,
               "pack_id"),
    signed_row("remove_tts_pack", CommandMode::DeliveringThread, Signature::TextSetter, "pack_id"),
    signed_row("list_tts_voice_presets", CommandMode::DeliveringThread,
               Signature::VoicePresets),  // 160
    signed_row("create_tts_voice_preset", CommandMode::DeliveringThread,
               Signature::CreateVoicePreset, "input"),
    signed_row("update_tts_voice_preset", CommandMode::DeliveringThread,
               Signature::UpdateVoicePreset, "preset_id; input"),
    signed_row("delete_tts_voice_preset", CommandMode::DeliveringThread, Signature::TextSetter,
               "preset_id"),
    signed_row("set_active_tts_voice_preset", CommandMode::DeliveringThread,
               Signature::VoicePresetOfText, "preset_id"),
    signed_row("list_tts_voice_profiles", CommandMode::DeliveringThread, Signature::VoiceProfiles),
    signed_row("create_tts_voice_profile", CommandMode::DeliveringThread,
               Signature::CreateVoiceProfile, "label; description; transcript"),
    signed_row("import_tts_voice_profile_sample", CommandMode::DeliveringThread,
               Signature::ImportVoiceProfileSample, "profile_id; source_path; transcript"),
    signed_row("delete_tts_voice_profile", CommandMode::DeliveringThread, Signature::TextSetter,
               "profile_id"),
    signed_row("set_active_improvement_profile", CommandMode::DeliveringThread,
               Signature::VoiceProfileOfTextAndFlag, "profile_id; enabled"),
    signed_row("clear_profile_collected_data", CommandMode::DeliveringThread,
               Signature::VoiceProfileOfText, "profile_id"),  // 170
    signed_row("get_voice_profile_progress", CommandMode::DeliveringThread,
               Signature::VoiceProfileOfText, "profile_id"),
    signed_row("convert_voice_sample", CommandMode::Task, Signature::ConvertVoiceSample,
               "source_path; profile_id; tau; provider_id; model_id"),
    signed_row("convert_voice_recording", CommandMode::Task, Signature::ConvertVoiceRecording,
               "wav_bytes; profile_id; tau; provider_id; model_id"),
    signed_row("initialize_input_synthesis", CommandMode::DeliveringThread, Signature::NoArguments,
               "",
               "Try to initialize keyboard and mouse simulation.\n"
               "Returns an error while accessibility permissions are not granted."),
    signed_row("initialize_shortcuts", CommandMode::DeliveringThread, Signature::NoArguments, "",
               "Initialize keyboard shortcuts.\n"
               "On macOS, this should be called after accessibility permissions are granted.\n"
               "This is idempotent - calling it multiple times is safe."),
    signed_row("get_available_models", CommandMode::Task, Signature::Models),
    signed_row("get_model_info", CommandMode::Task, Signature::ModelOfText, "model_id"),
    signed_row("get_model_platform_overview", CommandMode::Task, Signature::ModelPlatformOverview),
    signed_row("get_model_platform_overview_json", CommandMode::Task, Signature::TextResult),
    {"download_model", CommandMode::Task, "model_id: string", "none or error string"},  // 180
    {"delete_model", CommandMode::Task, "model_id: string", "none or error string"},
    {"cancel_download", CommandMode::Task, "model_id: string", "none or error string"},
    signed_row("set_stt_platform_selection", CommandMode::Task, Signature::TwoTextSetter,
               "provider_id; model_id"),
    signed_row("set_tts_platform_selection", CommandMode::Task,
               Signature::TextAndNullableTextSetter, "provider_id; model_id"),
    signed_row("download_tts_hf_model", CommandMode::DeliveringThread, Signature::TextSetter,
               "repo_id"),
    {"cancel_artifact_download", CommandMode::DeliveringThread,
     "domain: string; artifact_id: string", "none or error string"},
    {"delete_tts_hf_model", CommandMode::Task, "repo_id: string", "none or error string"},
    {"set_active_model", CommandMode::Task, "model_id: string", "none or error string"},
    signed_row("get_current_model", CommandMode::Task, Signature::TextResult),
    signed_row("get_transcription_model_status", CommandMode::Task,
               Signature::NullableTextResult),  // 190
    signed_row("is_model_loading", CommandMode::Task, Signature::FlagResult),
    signed_row("has_any_models_available", CommandMode::Task, Signature::FlagResult),
    signed_row("has_any_models_or_downloads", CommandMode::Task, Signature::FlagResult),
    signed_row("update_microphone_mode", CommandMode::DeliveringThread, Signature::FlagSetter,
               "always_on"),
    signed_row("get_microphone_mode", CommandMode::DeliveringThread, Signature::FlagResult),
    signed_row("start_microphone_level_preview", CommandMode::DeliveringThread,
               Signature::NoArguments),
    signed_row("stop_microphone_level_preview", CommandMode::DeliveringThread,
               Signature::NoArguments),
    {"get_windows_microphone_permission_status", CommandMode::DeliveringThread, "",
     "WindowsMicrophonePermissionStatus"},
    signed_row("open_microphone_privacy_settings", CommandMode::DeliveringThread,
               Signature::NoArguments),
    signed_row("get_available_microphones", CommandMode::DeliveringThread,
               Signature::AudioDevices),  // 200
    signed_row("set_selected_microphone", CommandMode::DeliveringThread, Signature::TextSetter,
               "device_name"),
    signed_row("get_selected_microphone", CommandMode::DeliveringThread, Signature::TextResult),
    signed_row("get_available_output_devices", CommandMode::DeliveringThread,
               Signature::AudioDevices),
    signed_row("set_selected_output_device", CommandMode::DeliveringThread, Signature::TextSetter,
               "device_name"),
    signed_row("get_selected_output_device", CommandMode::DeliveringThread, Signature::TextResult),
    {"play_test_sound", CommandMode::Task, "sound_type: string", ""},
    signed_row("check_custom_sounds", CommandMode::DeliveringThread, Signature::CustomSounds),
    signed_row("set_clamshell_microphone", CommandMode::DeliveringThread, Signature::TextSetter,
               "device_name"),
    signed_row("get_clamshell_microphone", CommandMode::DeliveringThread, Signature::TextResult),
    {"is_recording", CommandMode::DeliveringThread, "", "bool"},  // 210
    signed_row("set_model_unload_timeout", CommandMode::DeliveringThread,
               Signature::UnloadTimeoutSetter, "timeout"),
    signed_row("get_model_load_status", CommandMode::DeliveringThread, Signature::ModelLoadStatus),
    {"get_runtime_memory_status", CommandMode::DeliveringThread, "",
     "RuntimeMemoryStatus or error string"},
    {"unload_model_manually", CommandMode::DeliveringThread, "", "none or error string"},
    {"clean_audio_file", CommandMode::Task, "path: path; output_path: path?",
     "CleanAudioFileResult or error string"},
    {"enhance_audio_file", CommandMode::Task,
     "path: path; output_path: path?; options: EnhanceAudioOptions?",
     "EnhanceAudioFileResult or error string"},
    signed_row("demucs_runtime_status", CommandMode::DeliveringThread, Signature::DemucsStatus, {},
               "Whether Demucs vocal isolation can run: both the downloaded separation runtime\n"
               "and its weights must be installed, on the one processor family it is built for."),
    signed_row("prepare_demucs_runtime", CommandMode::Task, Signature::DemucsStatus, {},
               "Install (or repair) the Demucs vocal-isolation assets: the app-managed\n"
               "separation runtime from the app's artifact repository, and only the `htdemucs`\n"
               "files from the public weights repository."),
    signed_row("reveal_enhanced_audio", CommandMode::DeliveringThread, Signature::FilePathSetter,
               "path"),
    signed_row("denoise_runtime_status", CommandMode::DeliveringThread,
               Signature::DenoiseStatus),  // 220
    {"prepare_denoise_runtime", CommandMode::Task, "", "none or error string",
     "Install (or repair) the DeepFilterNet runtime. Heavy and network-bound on the\n"
     "first run (downloads PyTorch + the model), so the UI calls this explicitly\n"
     "with a spinner before enabling the engine."},
    signed_row("cancel_denoise_runtime_setup", CommandMode::DeliveringThread,
               Signature::NoArguments),
    {"transcribe_file", CommandMode::Task, "path: path", "TranscriptionFileResult or error string"},
    signed_row("get_meeting_capabilities", CommandMode::Task, Signature::MeetingCapabilities),
    signed_row("request_meeting_permissions", CommandMode::DeliveringThread, Signature::NoResult),
    signed_row("list_meetings", CommandMode::Task, Signature::Meetings),
    signed_row("start_meeting", CommandMode::Task, Signature::StartMeeting,
               "title; process_id; microphone_id; include_microphone"),
    signed_row("stop_meeting", CommandMode::DeliveringThread, Signature::TextSetter, "id"),
    signed_row("read_meeting", CommandMode::Task, Signature::MeetingDetailOfText, "id"),
    signed_row("transcribe_meeting", CommandMode::Task, Signature::TextSetter, "id"),  // 230
    signed_row("summarize_meeting", CommandMode::Task, Signature::TextSetter, "id"),
    signed_row("reveal_meeting", CommandMode::Task, Signature::TextSetter, "id"),
    signed_row("delete_meeting", CommandMode::Task, Signature::TextAndFlagSetter, "id; confirmed"),
    signed_row("cancel_meeting_analysis", CommandMode::DeliveringThread, Signature::TextSetter,
               "id"),
    signed_row("export_subtitles_srt", CommandMode::DeliveringThread, Signature::SubtitleExport,
               "segments; path",
               "Render `segments` as SubRip (`.srt`) text and write it to `path`.\n"
               "\n"
               "The frontend chooses the path via the standard save dialog so the user\n"
               "retains full control over where files land. Returns the byte count\n"
               "written for the in-app toast message."),
    signed_row("export_subtitles_vtt", CommandMode::DeliveringThread, Signature::SubtitleExport,
               "segments; path",
               "Render `segments` as WebVTT (`.vtt`) text and write it to `path`."),
    signed_row("list_watch_folders", CommandMode::DeliveringThread, Signature::WatchFolders),
    signed_row("add_watch_folder", CommandMode::DeliveringThread, Signature::AddWatchFolder,
               "path; output_format; delete_after"),
    signed_row("list_watch_folder_files", CommandMode::DeliveringThread,
               Signature::WatchFolderFiles, "id",
               "List audio/video files already present in a watched folder. Used by the\n"
               "picker dialog shown right after adding a folder (and on demand from the\n"
               "folder card) so pre-existing files can be transcribed too — the\n"
               "filesystem watcher itself only reacts to new events."),
    signed_row("transcribe_watch_folder_files", CommandMode::DeliveringThread,
               Signature::TranscribeWatchFolderFiles, "id; paths",
               "Queue specific pre-existing files from a watched folder for\n"
               "transcription through the normal watch-folder pipeline (same progress\n"
               "events, concurrency limits, and output handling as new files). Returns\n"
               "how many files were actually queued."),  // 240
    signed_row("remove_watch_folder", CommandMode::DeliveringThread, Signature::TextSetter, "id"),
    signed_row("set_watch_folder_enabled", CommandMode::DeliveringThread,
               Signature::TextAndFlagSetter, "id; enabled"),
    signed_row("update_watch_folder_format", CommandMode::DeliveringThread,
               Signature::WatchFolderFormatSetter, "id; output_format"),
    signed_row("list_reader_documents", CommandMode::Task, Signature::ReaderDocuments),
    signed_row("read_reader_document", CommandMode::Task, Signature::ReaderDocumentOfPath,
               "source_path"),
    signed_row("remove_reader_document", CommandMode::Task, Signature::TextSetter, "id"),
    signed_row("reader_transform_text", CommandMode::Task, Signature::TextOfTwoTexts, "text; task",
               "Run an AI transform (summarize / clean up / notes / action items) over the\n"
               "document text using the user's configured post-processing provider — the\n"
               "same provider/model/key resolution as dictation post-processing, so it\n"
               "reuses Ollama, Apple Intelligence, OpenAI, ModelScope, etc."),
    signed_row("render_reader_page", CommandMode::Task, Signature::RenderReaderPage,
               "document_id; page_index; scale",
               "Render a single PDF page to a PNG (data URL) with per-word bounding boxes for\n"
               "the reader's page view (geometry-based highlighting). Reads the original file\n"
               "recorded in the cached document envelope."),
    signed_row("get_speech_analysis_catalog", CommandMode::Task, Signature::SpeechAnalysisCatalog),
    signed_row("get_speech_analysis_model", CommandMode::Task, Signature::SpeechAnalysisModelOfText,
               "model_id"),  // 250
    signed_row("get_speech_analysis_selection", CommandMode::Task,
               Signature::SpeechAnalysisSelection),
    signed_row("set_speech_analysis_selection", CommandMode::Task,
               Signature::SetSpeechAnalysisSelection,
               "asr_model_id; diarization_model_id; emotion_model_id"),
    signed_row("download_speech_analysis_model", CommandMode::Task,
               Signature::SpeechAnalysisModelChange, "model_id"),
    signed_row("cancel_speech_analysis_download", CommandMode::Task, Signature::TextSetter,
               "model_id"),
    signed_row("delete_speech_analysis_model", CommandMode::Task,
               Signature::SpeechAnalysisModelChange, "model_id"),
    signed_row("get_active_speech_analysis_downloads", CommandMode::Task, Signature::PlainTextList),
    signed_row("get_hugging_face_token_status", CommandMode::DeliveringThread,
               Signature::HuggingFaceTokenStatus),
    signed_row("set_hugging_face_token", CommandMode::Task, Signature::SetHuggingFaceToken,
               "token"),
    signed_row("clear_hugging_face_token", CommandMode::DeliveringThread,
               Signature::HuggingFaceTokenStatus),
    signed_row("open_speech_analysis_model_access_page", CommandMode::DeliveringThread,
               Signature::TextSetter, "model_id"),  // 260
    signed_row("list_write_rules", CommandMode::DeliveringThread, Signature::WriteRules),
    signed_row("upsert_write_rule", CommandMode::DeliveringThread, Signature::UpsertWriteRule,
               "rule"),
    signed_row("delete_write_rule", CommandMode::DeliveringThread, Signature::TextSetter, "id"),
    signed_row("preview_write_rule_text", CommandMode::Task, Signature::PreviewOfTwoTexts,
               "rule_id; text"),
    signed_row("reorder_write_rules", CommandMode::DeliveringThread, Signature::TextListSetter,
               "ordered_ids"),
    signed_row("test_resolve_write_rule", CommandMode::DeliveringThread,
               Signature::ResolveWriteRule, "bundle_id; app_name; url"),
    signed_row("get_frontmost_url_for_write_rules", CommandMode::DeliveringThread,
               Signature::NullableTextOfNullableText, "bundle_id"),
    signed_row("change_write_rules_url_capture_enabled_setting", CommandMode::DeliveringThread,
               Signature::FlagSetter, "enabled"),
    signed_row("set_http_api_enabled", CommandMode::Task, Signature::FlagSetter, "enabled"),
    signed_row("set_http_api_port", CommandMode::Task, Signature::PortSetter, "port"),  // 270
    signed_row("get_http_api_status", CommandMode::DeliveringThread, Signature::HttpApiStatus),
    signed_row("reveal_http_api_token", CommandMode::DeliveringThread, Signature::TextResult),
    signed_row("rotate_http_api_token", CommandMode::DeliveringThread, Signature::HttpApiStatus),
    signed_row("get_history_entries", CommandMode::Task, Signature::HistoryEntries),
    signed_row("get_history_entries_page", CommandMode::Task, Signature::HistoryEntriesPage,
               "offset; limit"),
    signed_row("get_latest_history_entry", CommandMode::Task, Signature::LatestHistoryEntry),
    signed_row("toggle_history_entry_saved", CommandMode::Task, Signature::IdSetter, "id"),
    signed_row("get_audio_file_path", CommandMode::Task, Signature::TextOfText, "file_name"),
    signed_row("reveal_history_recording_in_folder", CommandMode::Task, Signature::TextSetter,
               "file_name"),
    signed_row("retry_history_markdown_export", CommandMode::Task, Signature::IdSetter,
               "id"),  // 280
    signed_row("reveal_history_markdown_export", CommandMode::Task, Signature::IdSetter, "id"),
    signed_row("delete_history_entry", CommandMode::Task, Signature::IdSetter, "id"),
    signed_row("update_history_limit", CommandMode::Task, Signature::SizeSetter, "limit"),
    signed_row("update_history_auto_analyze_speakers_long_recordings_enabled", CommandMode::Task,
               Signature::FlagSetter, "enabled"),
    signed_row("update_history_auto_analyze_speakers_min_duration_ms", CommandMode::Task,
               Signature::Uint32Setter, "min_duration_ms"),
    {"update_recording_retention_period", CommandMode::Task, "period: string",
     "none or error string"},
    {"update_field_snapshot", CommandMode::Task, "id: int64; snapshot_text: string",
     "none or error string",
     "Called by the frontend (or internally) to store what was observed in the\n"
     "text field ~30 seconds after Wim Dax pasted text into it."},
    signed_row("update_history_entry_transcription", CommandMode::Task, Signature::IdAndTextSetter,
               "id; text",
               "Overwrite the stored transcription text for a history entry. Used by the\n"
               "Transcript view when the user edits a dictation transcript word-by-word."),
    signed_row("update_history_entry_display_title", CommandMode::Task, Signature::IdAndTextSetter,
               "id; title"),
    signed_row("update_history_entry_speaker_labels_visible", CommandMode::Task,
               Signature::IdAndFlagSetter, "id; visible"),  // 290
    signed_row("update_history_entry_speaker_display_names", CommandMode::Task,
               Signature::HistoryEntryOfIdAndTextMap, "id; names"),
    signed_row("analyze_history_entry_speakers", CommandMode::Task, Signature::HistoryEntryOfId,
               "id",
               "Re-run file transcription with the currently selected speaker isolation model\n"
               "and persist labeled speaker segments on the history entry."),
    signed_row("is_laptop", CommandMode::DeliveringThread, Signature::FlagResult, "",
               "Checks if the Mac is a laptop by detecting battery presence\n"
               "\n"
               "This uses pmset to check for battery information.\n"
               "Returns true if a battery is detected (laptop), false otherwise (desktop)"),
    signed_row("check_ollama_status", CommandMode::Task, Signature::OllamaStatus),
    signed_row("install_ollama", CommandMode::Task, Signature::NoArguments),
    signed_row("pull_ollama_model", CommandMode::Task, Signature::TextSetter, "model_name"),
    signed_row("delete_ollama_model", CommandMode::Task, Signature::TextSetter, "model_name"),
    signed_row("get_recommended_ollama_models", CommandMode::Task, Signature::OllamaModels),
    signed_row("start_ollama_serve", CommandMode::Task, Signature::NoArguments),
    signed_row("get_refine_model_catalog", CommandMode::Task,
               Signature::RefineModelCatalog),  // 300
    signed_row("set_refine_model_selection", CommandMode::Task, Signature::TwoTextSetter,
               "provider_id; model_id"),
    signed_row("install_refine_model", CommandMode::Task, Signature::InstallRefineModel,
               "provider_id; model_id; source_repo_id; source_file_name"),
    signed_row("delete_refine_model", CommandMode::Task, Signature::TwoTextSetter,
               "provider_id; model_id"),
    {"get_active_refine_installs", CommandMode::Task, "", "list<string>"},
    signed_row("cancel_refine_model_install", CommandMode::Task, Signature::TextSetter, "model_id"),
    signed_row("get_ocr_model_catalog", CommandMode::Task, Signature::OcrModelCatalog),
    signed_row("import_ocr_model_from_disk", CommandMode::Task, Signature::OcrModelOfTwoTexts,
               "catalog_id; source_dir"),
    signed_row("prepare_ocr_runtime", CommandMode::Task, Signature::OcrModelOfText, "catalog_id"),
    signed_row("delete_ocr_model", CommandMode::Task, Signature::OcrModelOfText, "catalog_id"),
    signed_row("set_ocr_model_selection", CommandMode::Task, Signature::NullableTextSetter,
               "neural_model_id"),  // 310
    signed_row("download_ocr_model", CommandMode::Task, Signature::OcrModelOfText, "catalog_id"),
    signed_row("get_active_ocr_downloads", CommandMode::Task, Signature::PlainTextList),
    signed_row("get_corrections", CommandMode::DeliveringThread, Signature::StoredCorrections, "",
               "Get all stored corrections."),
    signed_row("delete_correction", CommandMode::DeliveringThread, Signature::IdSetter, "id",
               "Delete a correction by ID."),
    signed_row("update_correction", CommandMode::DeliveringThread, Signature::IdAndTwoTextsSetter,
               "id; original; corrected",
               "Update the original and corrected text for a learned correction."),
    signed_row("toggle_correction", CommandMode::DeliveringThread, Signature::IdAndFlagSetter,
               "id; active", "Toggle the active state of a correction."),
    signed_row("set_correction_disabled_apps", CommandMode::DeliveringThread,
               Signature::IdAndTextListSetter, "id; bundle_ids",
               "Update the apps where a correction should be disabled."),
    signed_row("clear_all_corrections", CommandMode::DeliveringThread, Signature::NoArguments, "",
               "Clear all stored corrections."),
    signed_row("export_corrections", CommandMode::DeliveringThread, Signature::TextResult, "",
               "Export all corrections as a JSON string."),
    signed_row("import_corrections", CommandMode::DeliveringThread, Signature::SizeOfText, "json",
               "Import corrections from a JSON string."),  // 320
    {"import_dictionary_file", CommandMode::DeliveringThread, "path: string",
     "DictionaryImportSummary or error string",
     "Import a dictionary file selected by the frontend file picker.\n"
     "\n"
     "Supported formats include Wim Dax JSON exports, JSON dictionary arrays or\n"
     "maps, macOS text replacement plists, CSV/TSV/TAB two-column files, Hunspell\n"
     "`.dic` word lists, and plain text word lists."},
    signed_row("add_manual_correction", CommandMode::DeliveringThread,
               Signature::TwoTextsAndFlagSetter, "original; corrected; exact_only",
               "Manually add a new correction pair."),
    signed_row("add_transcript_word_correction", CommandMode::DeliveringThread,
               Signature::FlagOfTwoTexts, "original; corrected",
               "Add a dictionary correction learned from a transcript word edit, but only\n"
               "when the edit looks like a genuine misrecognition fix. Returns whether an\n"
               "entry was added (`false` means the edit was treated as an ordinary word\n"
               "change and intentionally not stored)."),
    signed_row("get_dictation_stats", CommandMode::Task, Signature::DictationStats),
    signed_row("render_story_audio", CommandMode::Task, Signature::RenderStory, "request"),
    signed_row("generate_create_speech_audio", CommandMode::Task, Signature::CreateSpeech,
               "request"),
    signed_row("get_stable_audio3_status", CommandMode::DeliveringThread,
               Signature::StableAudio3Status),
    signed_row("prepare_stable_audio3", CommandMode::Task, Signature::PrepareStableAudio3,
               "request"),
    signed_row("get_creative_audio_model_catalog", CommandMode::DeliveringThread,
               Signature::CreativeAudioModelCatalog),
    signed_row("set_creative_audio_model_selection", CommandMode::DeliveringThread,
               Signature::CreativeAudioModelCatalogOfText, "model_id"),  // 330
    signed_row("download_creative_audio_model", CommandMode::Task,
               Signature::CreativeAudioModelOfText, "model_id"),
    signed_row("cancel_creative_audio_model_download", CommandMode::DeliveringThread,
               Signature::TextSetter, "model_id"),
    signed_row("delete_creative_audio_model", CommandMode::DeliveringThread,
               Signature::CreativeAudioModelOfText, "model_id"),
    signed_row("get_active_creative_audio_downloads", CommandMode::DeliveringThread,
               Signature::TextListResult),
    signed_row("generate_story_sound", CommandMode::Task, Signature::GenerateStorySound, "request"),
    signed_row("cancel_story_sound_generation", CommandMode::DeliveringThread,
               Signature::TextSetter, "render_id"),
    signed_row("cancel_story_render", CommandMode::DeliveringThread, Signature::TextSetter,
               "render_id"),
    signed_row("list_story_render_jobs", CommandMode::DeliveringThread, Signature::StoryRenderJobs),
    signed_row("play_story_audio", CommandMode::Task, Signature::TextSetter, "path"),
    signed_row("stop_story_audio", CommandMode::DeliveringThread, Signature::NoArguments),  // 340
    signed_row("reveal_story_audio", CommandMode::DeliveringThread, Signature::TextSetter, "path"),
    signed_row("list_story_audio", CommandMode::DeliveringThread, Signature::StoryAudioItems),
    signed_row("toggle_story_audio_starred", CommandMode::DeliveringThread,
               Signature::StoryAudioItemOfText, "id"),
    signed_row("rename_story_audio", CommandMode::DeliveringThread,
               Signature::StoryAudioItemOfTwoTexts, "id; title"),
    signed_row("update_story_audio_title", CommandMode::DeliveringThread,
               Signature::StoryAudioItemOfTwoTexts, "id; title"),
    signed_row("delete_story_audio", CommandMode::DeliveringThread, Signature::TextSetter, "id"),
    signed_row("create_processed_story_audio", CommandMode::DeliveringThread,
               Signature::ProcessStoryAudio, "request"),
    signed_row("show_detail_view", CommandMode::DeliveringThread, Signature::TextSetter, "section"),
    signed_row("get_detail_target_section", CommandMode::DeliveringThread,
               Signature::NullableTextResult),
    signed_row("set_model_hub_native_dialog_active", CommandMode::DeliveringThread,
               Signature::FlagSetter, "active"),  // 350
    signed_row("list_installed_apps", CommandMode::Task, Signature::InstalledApps, {},
               "List GUI applications installed on the user's system.\n"
               "\n"
               "On macOS this uses Spotlight (`mdfind`) to enumerate `.app` bundles and\n"
               "reads each bundle's `CFBundleIdentifier` + `CFBundleName` from its\n"
               "`Info.plist`.  On other platforms an empty list is returned."),
    signed_row("get_app_icon", CommandMode::Task, Signature::NullableTextOfText, "bundle_id",
               "Resolve a bundle id to a base64-encoded PNG data URL of the app's icon.\n"
               "\n"
               "On macOS we look up the `.app` via Spotlight, read `CFBundleIconFile` from\n"
               "`Info.plist`, and convert the `.icns` to a 128×128 PNG using the system\n"
               "`sips` tool. The PNG is cached on disk under\n"
               "`<app_data>/app-icons/<bundle_id>.png` so subsequent calls are a single\n"
               "file read.\n"
               "\n"
               "Apps that cannot be found, missing icons and non-macOS targets give no icon\n"
               "(`None`); the frontend then falls back to a letter monogram."),
    signed_row("get_file_icon", CommandMode::Task, Signature::NullableTextOfText, "path",
               "Resolve a filesystem item to a base64-encoded PNG data URL of its native icon.\n"
               "\n"
               "On macOS this asks `NSWorkspace` for the same icon Finder would show, so\n"
               "custom folder icons and color treatments come through when the OS exposes\n"
               "them. Other platforms return `None` and the frontend uses its folder glyph."),
    signed_row("convo_check_availability", CommandMode::DeliveringThread,
               Signature::ConvoAvailability),
    signed_row("convo_prepare_session", CommandMode::DeliveringThread,
               Signature::PrepareConvoSession, "mode; voice_id; context"),
    signed_row("convo_send_text_turn", CommandMode::Task, Signature::ConvoTextTurn,
               "session_id; text; context"),
    signed_row("convo_reset_session", CommandMode::DeliveringThread, Signature::ConvoSessionOfText,
               "session_id"),
    signed_row("convo_get_session", CommandMode::DeliveringThread, Signature::ConvoSessionOfText,
               "session_id"),
    signed_row("convo_update_speak_replies", CommandMode::DeliveringThread,
               Signature::TextAndFlagSetter, "session_id; enabled"),
    signed_row("convo_capture_selection", CommandMode::DeliveringThread,
               Signature::NullableTextResult),  // 360
    signed_row("convo_get_clipboard_text", CommandMode::DeliveringThread,
               Signature::NullableTextResult),
    signed_row("convo_add_context_item", CommandMode::DeliveringThread,
               Signature::AddConvoContextItem, "session_id; label; source_type; content"),
    signed_row("convo_remove_context_item", CommandMode::DeliveringThread, Signature::TwoTextSetter,
               "session_id; item_id"),
    signed_row("convo_list_context_items", CommandMode::DeliveringThread,
               Signature::ConvoContextItemsOfText, "session_id"),
    signed_row("convo_pick_files_context", CommandMode::Task, Signature::ConvoContextItemsOfText,
               "session_id"),
    signed_row("convo_pick_folder_context", CommandMode::Task, Signature::ConvoContextItemsOfText,
               "session_id"),
    signed_row("convo_get_settings_catalog", CommandMode::DeliveringThread,
               Signature::SettingsCatalog),
    signed_row("convo_start_audio_capture", CommandMode::DeliveringThread,
               Signature::ConvoAudioCaptureStatus),
    signed_row("convo_stop_audio_capture", CommandMode::DeliveringThread, Signature::BytesResult),
    signed_row("convo_save_audio_capture", CommandMode::DeliveringThread,
               Signature::TextOfTextAndBytes, "file_path; wav_bytes"),  // 370
    signed_row("convo_send_audio_turn", CommandMode::Task, Signature::ConvoAudioTurn,
               "session_id; wav_bytes; context"),
    signed_row("convo_play_audio_reply", CommandMode::DeliveringThread, Signature::TextSetter,
               "audio_base64"),
    signed_row("convo_ensure_helper_running", CommandMode::DeliveringThread,
               Signature::NoArguments),
    signed_row("convo_is_audio_capturing", CommandMode::DeliveringThread,
               Signature::ConvoAudioCaptureStatus),
    {"get_binding_clashes", CommandMode::DeliveringThread, "", "list<map<string, string>>",
     "The bindings whose key combination another program on this desktop holds:\n"
     "`id`, `binding` and the desktop's `reason` of each."},  // 375
    {"get_desktop_routes", CommandMode::DeliveringThread, "", "map<string, string>",
     "The desktop session and the route of each text delivery service in it: `session`,\n"
     "`compositor`, `compositor_family`, `clipboard`, `keys`, `shortcuts`, `front_app`, and\n"
     "`probe_error`, why the compositor's protocols could not be listed."},
    {"get_settings_notices", CommandMode::DeliveringThread, "", "list<string>",
     "What the pages show about the stored settings: that saving them fails, and which\n"
     "stored values could not be read when they were loaded."},
    signed_row("log_page_error", CommandMode::DeliveringThread, Signature::TextSetter, "message",
               "Writes a page's own failure (a section that could not load) to the log."),
    {"get_startup_notices", CommandMode::DeliveringThread, "", "list<string>",
     "What the window shows about the start: one sentence for each service the program\n"
     "could not start and runs without."},
}};

// The shell's own plugin commands that the pages call by their run-time names; the other
// granted plugin keys are no rows, so they answer "Command {name} not found".
constexpr std::array<CommandRow, 18> kPluginRows{{
    {"plugin:app|version", CommandMode::DeliveringThread, "", "string"},
    {"plugin:app|name", CommandMode::DeliveringThread, "", "string"},
    {"plugin:dialog|open", CommandMode::Task, "options: OpenDialogOptions",
     "string? or list<string> or error string"},
    {"plugin:dialog|save", CommandMode::Task, "options: SaveDialogOptions",
     "string? or error string"},
    {"plugin:dialog|message", CommandMode::Task,
     "message: string; title: string?; kind: string?; buttons: string?", "bool"},
    {"plugin:opener|open_url", CommandMode::Task, "url: string; with: string?",
     "none or error string"},
    {"plugin:opener|reveal_item_in_dir", CommandMode::Task, "path: string", "none or error string"},
    {"plugin:process|exit", CommandMode::DeliveringThread, "code: int32?", "none"},
    {"plugin:process|restart", CommandMode::DeliveringThread, "", "none or error string"},
    {"plugin:fs|read_file", CommandMode::Task, "path: string", "list<uint8> or error string"},
    {"plugin:fs|read_text_file", CommandMode::Task, "path: string", "string or error string"},
    {"plugin:fs|exists", CommandMode::Task, "path: string", "bool or error string"},
    {"plugin:fs|stat", CommandMode::Task, "path: string", "FileInfo or error string"},
    {"plugin:window|start_dragging", CommandMode::DeliveringThread, "", "none or error string"},
    {"plugin:updater|check", CommandMode::Task, "", "UpdateMetadata? or error string"},
    {"plugin:updater|download", CommandMode::Task, "on_event: Channel", "none or error string"},
    {"plugin:updater|download_and_install", CommandMode::Task, "on_event: Channel",
     "none or error string"},
    {"plugin:updater|install", CommandMode::Task, "", "none or error string"},
}};

// "id; binding" names two keys.
constexpr std::size_t key_count(std::string_view keys) {
    std::size_t count = keys.empty() ? 0 : 1;
    for (std::size_t at = keys.find("; "); at != std::string_view::npos;
         at = keys.find("; ", at + 2)) {
        ++count;
    }
    return count;
}

constexpr bool signed_rows_name_their_keys() {
    for (const auto& row : kRows) {
        if (row.signature != Signature::Text &&
            key_count(row.arguments) != signature_arity(row.signature)) {
            return false;
        }
    }
    return true;
}
static_assert(signed_rows_name_their_keys(),
              "a row with a signature routine names one key per parameter of the routine");

}  // namespace

std::span<const CommandRow> command_rows() {
    return kRows;
}

std::span<const CommandRow> plugin_command_rows() {
    return kPluginRows;
}

const CommandRow* find_command_row(std::string_view name) {
    // Every page call looks its row up, so the names are indexed once.
    static const auto rows_by_name = [] {
        std::unordered_map<std::string_view, const CommandRow*> index;
        for (const auto& rows : {command_rows(), plugin_command_rows()}) {
            for (const auto& row : rows) {
                index.emplace(row.name, &row);
            }
        }
        return index;
    }();
    const auto found = rows_by_name.find(name);
    return found == rows_by_name.end() ? nullptr : found->second;
}

}  // namespace wim_dax::command_frame::router
