#pragma once

// The one settings record of the application. Fields are in declaration order, which is the
// order of the JSON text form and of the array form; each holds the value a missing key reads as.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_defaults.h"
#include "settings/settings_enums.h"
#include "settings/settings_records.h"
#include "settings/voice_presets.h"

namespace wim_dax::settings {

struct AppSettings {
    std::map<std::string, ShortcutBinding> bindings;
    bool push_to_talk = true;
    bool audio_feedback = false;
    float audio_feedback_volume = 1.0f;
    SoundTheme sound_theme = SoundTheme::Marimba;
    bool start_hidden = false;
    bool autostart_enabled = false;
    bool update_checks_enabled = true;
    bool enable_crash_reporting = false;
    bool enable_usage_analytics = false;
    std::string selected_model;
    std::string selected_stt_provider_id;
    std::string selected_stt_model_id;
    bool always_on_microphone = false;
    std::optional<std::string> selected_microphone;
    AcousticProfile acoustic_profile = AcousticProfile::Normal;
    std::optional<std::string> clamshell_microphone;
    std::optional<std::string> selected_output_device;
    bool translate_to_english = false;
    std::string selected_language = "auto";
    TranslationOutputMode translation_output_mode = TranslationOutputMode::Source;
    std::string translation_target_language = "en";
    TranslationRoutePreference translation_route_preference = TranslationRoutePreference::Auto;
    std::string translation_provider_id = kDefaultLlmProviderId;
    std::map<std::string, std::string> translation_model_ids = default_post_process_models();
    TranslationBilingualLayout translation_bilingual_layout =
        TranslationBilingualLayout::TranslationThenSource;
    bool translation_translate_snippets = false;
    TranslationDestinationMode translation_destination_mode =
        TranslationDestinationMode::PasteInPlace;
    SelectionTranslationDestinationMode selection_translation_destination_mode =
        SelectionTranslationDestinationMode::ReplaceSelection;
    bool tts_enabled = false;
    TtsEnginePreference tts_engine_preference = TtsEnginePreference::Auto;
    TtsAutoReadbackMode tts_auto_readback_mode = TtsAutoReadbackMode::Off;
    TtsAutoReadbackScope tts_auto_readback_scope = TtsAutoReadbackScope::DictationOnly;
    TtsReadbackTextMode tts_readback_text_mode = TtsReadbackTextMode::FinalOutput;
    std::optional<std::string> tts_default_voice_id;
    std::string selected_tts_provider_id;
    std::optional<std::string> selected_tts_model_id;
    std::optional<std::string> selected_tts_voice_id;
    std::optional<std::string> selected_tts_profile_id;
    std::optional<std::string> selected_creative_audio_model_id;
    std::optional<std::string> tts_active_preset_id;
    std::vector<TtsVoicePreset> tts_voice_presets;
    float tts_rate = 1.0f;
    float tts_volume = 0.85f;
    bool tts_stop_on_record = true;
    std::optional<std::string> speech_runtime_path;
    std::optional<std::string> tts_model_store_path;
    bool external_model_storage_enabled = false;
    bool external_model_storage_auto_detect = true;
    std::optional<std::string> external_model_storage_path;
    std::optional<std::string> speech_backend_override;
    bool audio_enhancement_enabled = true;
    std::string audio_enhancement_model = "rnnoise";
    OverlayPosition overlay_position = OverlayPosition::Bottom;
    RecordingOverlayStyle recording_overlay_style = RecordingOverlayStyle::Compact;
    bool debug_mode = false;
    bool show_technical_features = true;
    LogLevel log_level = LogLevel::Debug;
    std::vector<std::string> custom_words;
    ModelUnloadTimeout model_unload_timeout = ModelUnloadTimeout::Never;
    double word_correction_threshold = 0.22;
    std::uint64_t history_limit = 5;
    bool history_auto_analyze_speakers_long_recordings_enabled = false;
    std::uint32_t history_auto_analyze_speakers_min_duration_ms = 120000;
    RecordingRetentionPeriod recording_retention_period = RecordingRetentionPeriod::PreserveLimit;
    PasteMethod paste_method = PasteMethod::CtrlV;
    ClipboardHandling clipboard_handling = ClipboardHandling::DontModify;
    bool auto_submit = false;
    AutoSubmitKey auto_submit_key = AutoSubmitKey::Enter;
    bool post_process_enabled = false;
    bool adaptive_selection_rewrite_enabled = false;
    bool cloud_selection_rewrite_allowed = false;
    bool local_privacy_mode = false;
    bool screen_context_enabled = true;
    std::vector<std::string> screen_context_excluded_bundle_ids;
    bool screen_context_pause_on_idle = true;
    std::uint32_t screen_context_idle_threshold_ms = 60000;
    ContextCaptureMode context_capture_mode = ContextCaptureMode::AlwaysFrequent;
    OcrQualityMode screen_context_ocr_quality = OcrQualityMode::Balanced;
    ScreenContextOcrEngine screen_context_ocr_engine = ScreenContextOcrEngine::NativeThenBackup;
    std::optional<std::string> screen_context_ocr_neural_model_id;
    std::uint32_t screen_context_ocr_timeout_ms = 700;
    std::uint32_t screen_context_token_budget = 400;
    std::uint32_t screen_context_stale_threshold_ms = 2500;
    PostProcessMode post_process_mode = PostProcessMode::Literal;
    PostProcessCleanupLevel post_process_cleanup_level = PostProcessCleanupLevel::Light;
    std::string post_process_provider_id = kDefaultLlmProviderId;
    std::vector<PostProcessProvider> post_process_providers = default_post_process_providers();
    // Secrets: read from old stores, never written (the secret store holds them).
    std::map<std::string, std::string> post_process_api_keys = default_post_process_api_keys();
    std::map<std::string, bool> post_process_api_key_status;
    std::map<std::string, std::string> post_process_models = default_post_process_models();
    std::string selected_llm_provider_id = kDefaultLlmProviderId;
    std::string selected_llm_model_id = default_model_for_provider(kDefaultLlmProviderId);
    std::vector<LLMPrompt> post_process_prompts = default_post_process_prompts();
    std::optional<std::string> post_process_selected_prompt_id;
    std::uint32_t post_process_prompt_policy_version = 6;
    bool mute_while_recording = false;
    bool audio_ducking_enabled = false;
    bool append_trailing_space = false;
    std::string app_language = default_app_language();
    bool global_language_sync_enabled = true;
    bool experimental_enabled = false;
    KeyboardImplementation keyboard_implementation = KeyboardImplementation::TolvaKeys;
    bool show_tray_icon = true;
    std::uint64_t paste_delay_ms = 60;
    TypingTool typing_tool = TypingTool::Auto;
    std::optional<std::string> external_script_path;
    std::optional<std::vector<std::string>> custom_filler_words;
    std::vector<DictionaryEntry> personal_dictionary;
    std::uint8_t max_rewrite_strength = 1;
    bool show_preview_before_paste = false;
    bool fallback_to_raw_on_failure = true;
    bool app_aware_tone_enabled = true;
    std::vector<ToneDefinition> tone_definitions = default_tone_definitions();
    std::vector<WriteRule> write_rules;
    bool write_rules_url_capture_enabled = true;
    std::optional<bool> write_rules_enabled_override;
    bool correction_tracking_enabled = true;
    bool file_transcription_apply_dictionary = true;
    std::string file_transcription_asr_model_id = "current_dictation_engine";
    std::string file_transcription_diarization_model_id = "no_speaker_labels";
    std::string file_transcription_emotion_model_id = "no_emotion";
    bool snippets_enabled = true;
    std::vector<Snippet> snippets;
    std::string app_theme = "galaxy";
    float app_font_scale = 1.0f;
    bool continuous_improvement_hq_capture = false;
    std::vector<WatchFolderConfig> watch_folders;
    bool markdown_export_enabled = false;
    std::optional<std::filesystem::path> markdown_export_dir;
    std::uint64_t markdown_export_min_words = 3;
    MarkdownExportContentSource markdown_export_content_source = MarkdownExportContentSource::Final;
    bool markdown_export_frontmatter = true;
    bool markdown_export_include_rewrite_selection = false;
    bool markdown_export_include_failed_paste = false;
    bool http_api_enabled = false;
    std::uint16_t http_api_port = 8978;
    std::string http_api_token;
    bool onboarding_completed = false;

    // The JSON text form: declaration order, shortest floats, compact.
    std::expected<std::string, std::string> serialize() const;

    bool operator==(const AppSettings&) const = default;
};

// The record with every default, as used when nothing is stored.
AppSettings default_settings();

}  // namespace wim_dax::settings
