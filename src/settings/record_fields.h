#pragma once

// The field tables of the settings records: key, declaration order and whether a missing key
// is an error. The readers, both JSON writers, the command catalogue's descriptions and the
// tests all walk these same tables.

#include <array>
#include <string_view>
#include <variant>

#include "bindings/record_traits.h"
#include "platform/json/json_source.h"
#include "settings/app_settings.h"

namespace wim_dax::settings {

using bindings::field_infos;
using bindings::FieldInfo;
using bindings::Presence;
using bindings::RecordTraits;
using bindings::sorted_field_order;
using bindings::with_field;

template <typename T>
concept SettingsRecord = bindings::BoundaryRecord<T>;

}  // namespace wim_dax::settings

namespace wim_dax::bindings {

#define WIM_DAX_FIELD(member, ...) f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}, r.member)
#define WIM_DAX_DOCUMENTED_FIELD(member, text, ...) \
    f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}.documented(text), r.member)

template <>
struct RecordTraits<settings::ShortcutBinding> {
    static constexpr std::string_view name = "ShortcutBinding";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(name, Presence::Required);
        WIM_DAX_FIELD(description, Presence::Required);
        WIM_DAX_FIELD(default_binding, Presence::Required);
        WIM_DAX_FIELD(current_binding, Presence::Required);
    }
};

template <>
struct RecordTraits<settings::PostProcessProvider> {
    static constexpr std::string_view name = "PostProcessProvider";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(base_url, Presence::Required);
        WIM_DAX_FIELD(allow_base_url_edit);
        WIM_DAX_FIELD(models_endpoint);
        WIM_DAX_FIELD(supports_structured_output);
    }
};

template <>
struct RecordTraits<settings::LLMPrompt> {
    static constexpr std::string_view name = "LLMPrompt";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(name, Presence::Required);
        WIM_DAX_FIELD(prompt, Presence::Required);
    }
};

template <>
struct RecordTraits<settings::DictionaryEntry> {
    static constexpr std::string_view name = "DictionaryEntry";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(spoken, Presence::Required);
        WIM_DAX_FIELD(written, Presence::Required);
        WIM_DAX_FIELD(priority);
        WIM_DAX_FIELD(case_sensitive);
        WIM_DAX_FIELD(exact_only);
    }
};

template <>
struct RecordTraits<settings::ToneDefinition> {
    static constexpr std::string_view name = "ToneDefinition";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(instruction, Presence::Required);
    }
};

template <>
struct RecordTraits<settings::WriteRuleMatchers> {
    static constexpr std::string_view name = "WriteRuleMatchers";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_DOCUMENTED_FIELD(bundle_ids, "Empty means the rule can match any app.");
        WIM_DAX_DOCUMENTED_FIELD(
            url_patterns, "Empty means no URL constraint. Patterns match normalized host+path.");
    }
};

template <>
struct RecordTraits<settings::WriteRuleOverrides> {
    static constexpr std::string_view name = "WriteRuleOverrides";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(stt_model_id);
        WIM_DAX_FIELD(stt_language);
        WIM_DAX_FIELD(translate_to_english);
        WIM_DAX_FIELD(tone_id);
        WIM_DAX_FIELD(post_process_prompt_id);
        WIM_DAX_FIELD(cleanup_level);
        WIM_DAX_FIELD(auto_submit);
        WIM_DAX_FIELD(paste_method);
        WIM_DAX_FIELD(append_trailing_space);
        WIM_DAX_FIELD(mute_while_recording);
        WIM_DAX_DOCUMENTED_FIELD(
            force_post_process,
            "Force post-processing on/off when this rule matches, regardless of\n"
            "which shortcut was pressed. `None` keeps the action's default behavior\n"
            "(Transcribe = off, Transcribe-with-Post-Process = on).");
    }
};

template <>
struct RecordTraits<settings::WriteRule> {
    static constexpr std::string_view name = "WriteRule";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(name, Presence::Required);
        WIM_DAX_FIELD(enabled, Presence::Required);
        WIM_DAX_FIELD(priority, Presence::Required);
        WIM_DAX_FIELD(matchers, Presence::Required);
        WIM_DAX_FIELD(overrides, Presence::Required);
    }
};

template <>
struct RecordTraits<settings::Snippet> {
    static constexpr std::string_view name = "Snippet";
    static constexpr std::string_view module_path = "snippets";
    static constexpr std::string_view docs =
        "A text expansion snippet: when the trigger phrase is spoken,\nit gets replaced with the "
        "full expansion text.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(trigger, Presence::Required);
        WIM_DAX_FIELD(expansion, Presence::Required);
        WIM_DAX_FIELD(enabled);
    }
};

template <>
struct RecordTraits<settings::WatchFolderConfig> {
    static constexpr std::string_view name = "WatchFolderConfig";
    static constexpr std::string_view module_path = "settings";
    static constexpr std::string_view docs =
        "One watched folder entry. The `id` is generated client-side (uuid)\nso settings writes "
        "from the UI never collide with concurrent watcher\nevents for the same folder.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(path, Presence::Required);
        WIM_DAX_FIELD(output_format);
        WIM_DAX_DOCUMENTED_FIELD(
            missing,
            "Runtime health exposed to the UI. This is recomputed when the app\n"
            "lists watch folders so stale deleted folders do not look active.");
        WIM_DAX_DOCUMENTED_FIELD(delete_after,
                                 "When true, the source audio file is deleted after a successful\n"
                                 "transcription. Defaults to false because losing recordings to a\n"
                                 "silent typo would be very bad.");
        WIM_DAX_DOCUMENTED_FIELD(
            enabled,
            "Soft on/off for the row in the UI. The watcher service skips\n"
            "disabled rows entirely so users can pause without removing them.");
    }
};

template <>
struct RecordTraits<settings::TtsVoiceTuningSettings> {
    static constexpr std::string_view name = "TtsVoiceTuningSettings";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(tempo_rate);
        WIM_DAX_FIELD(expressiveness);
        WIM_DAX_FIELD(exaggeration);
        WIM_DAX_FIELD(randomness);
        WIM_DAX_FIELD(guidance);
        WIM_DAX_FIELD(stability);
        WIM_DAX_FIELD(repetition_penalty);
        WIM_DAX_FIELD(style_instructions);
        WIM_DAX_FIELD(advanced_overrides);
    }
};

template <>
struct RecordTraits<settings::TtsVoicePreset> {
    static constexpr std::string_view name = "TtsVoicePreset";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(provider_id, Presence::Required);
        WIM_DAX_FIELD(model_id, Presence::Required);
        WIM_DAX_FIELD(voice_id);
        WIM_DAX_FIELD(voice_profile_id);
        WIM_DAX_FIELD(voice_label_snapshot);
        WIM_DAX_FIELD(locale_snapshot);
        WIM_DAX_FIELD(tuning, Presence::Required, "style");
    }
};

template <>
struct RecordTraits<settings::TtsVoicePresetInput> {
    static constexpr std::string_view name = "TtsVoicePresetInput";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(provider_id, Presence::Required);
        WIM_DAX_FIELD(model_id, Presence::Required);
        WIM_DAX_FIELD(voice_id);
        WIM_DAX_FIELD(voice_profile_id);
        WIM_DAX_FIELD(voice_label_snapshot);
        WIM_DAX_FIELD(locale_snapshot);
        WIM_DAX_FIELD(tuning, Presence::Required, "style");
    }
};

template <>
struct RecordTraits<settings::AppSettings> {
    static constexpr std::string_view name = "AppSettings";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(bindings, Presence::Required);
        WIM_DAX_FIELD(push_to_talk, Presence::Required);
        WIM_DAX_FIELD(audio_feedback, Presence::Required);
        WIM_DAX_FIELD(audio_feedback_volume);
        WIM_DAX_FIELD(sound_theme);
        WIM_DAX_FIELD(start_hidden);
        WIM_DAX_FIELD(autostart_enabled);
        WIM_DAX_FIELD(update_checks_enabled);
        WIM_DAX_FIELD(enable_crash_reporting);
        WIM_DAX_FIELD(enable_usage_analytics);
        WIM_DAX_FIELD(selected_model);
        WIM_DAX_FIELD(selected_stt_provider_id);
        WIM_DAX_FIELD(selected_stt_model_id);
        WIM_DAX_FIELD(always_on_microphone);
        WIM_DAX_FIELD(selected_microphone);
        WIM_DAX_FIELD(acoustic_profile);
        WIM_DAX_FIELD(clamshell_microphone);
        WIM_DAX_FIELD(selected_output_device);
        WIM_DAX_FIELD(translate_to_english);
        WIM_DAX_FIELD(selected_language);
        WIM_DAX_FIELD(translation_output_mode);
        WIM_DAX_FIELD(translation_target_language);
        WIM_DAX_FIELD(translation_route_preference);
        WIM_DAX_FIELD(translation_provider_id);
        WIM_DAX_FIELD(translation_model_ids);
        WIM_DAX_FIELD(translation_bilingual_layout);
        WIM_DAX_FIELD(translation_translate_snippets);
        WIM_DAX_FIELD(translation_destination_mode);
        WIM_DAX_FIELD(selection_translation_destination_mode);
        WIM_DAX_FIELD(tts_enabled);
        WIM_DAX_FIELD(tts_engine_preference);
        WIM_DAX_FIELD(tts_auto_readback_mode);
        WIM_DAX_FIELD(tts_auto_readback_scope);
        WIM_DAX_FIELD(tts_readback_text_mode);
        WIM_DAX_FIELD(tts_default_voice_id);
        WIM_DAX_FIELD(selected_tts_provider_id);
        WIM_DAX_FIELD(selected_tts_model_id);
        WIM_DAX_FIELD(selected_tts_voice_id);
        WIM_DAX_FIELD(selected_tts_profile_id);
        WIM_DAX_FIELD(selected_creative_audio_model_id);
        WIM_DAX_FIELD(tts_active_preset_id);
        WIM_DAX_FIELD(tts_voice_presets);
        WIM_DAX_FIELD(tts_rate);
        WIM_DAX_FIELD(tts_volume);
        WIM_DAX_FIELD(tts_stop_on_record);
        WIM_DAX_FIELD(speech_runtime_path);
        WIM_DAX_FIELD(tts_model_store_path);
        WIM_DAX_FIELD(external_model_storage_enabled);
        WIM_DAX_FIELD(external_model_storage_auto_detect);
        WIM_DAX_FIELD(external_model_storage_path);
        WIM_DAX_FIELD(speech_backend_override);
        WIM_DAX_FIELD(audio_enhancement_enabled);
        WIM_DAX_FIELD(audio_enhancement_model);
        WIM_DAX_FIELD(overlay_position);
        WIM_DAX_FIELD(recording_overlay_style);
        WIM_DAX_FIELD(debug_mode);
        WIM_DAX_FIELD(show_technical_features);
        WIM_DAX_FIELD(log_level);
        WIM_DAX_FIELD(custom_words);
        WIM_DAX_FIELD(model_unload_timeout);
        WIM_DAX_FIELD(word_correction_threshold);
        WIM_DAX_FIELD(history_limit, Presence::Defaulted, {}, "usize");
        WIM_DAX_FIELD(history_auto_analyze_speakers_long_recordings_enabled);
        WIM_DAX_FIELD(history_auto_analyze_speakers_min_duration_ms);
        WIM_DAX_FIELD(recording_retention_period);
        WIM_DAX_FIELD(paste_method);
        WIM_DAX_FIELD(clipboard_handling);
        WIM_DAX_FIELD(auto_submit);
        WIM_DAX_FIELD(auto_submit_key);
        WIM_DAX_FIELD(post_process_enabled);
        WIM_DAX_FIELD(adaptive_selection_rewrite_enabled);
        WIM_DAX_FIELD(cloud_selection_rewrite_allowed);
        WIM_DAX_FIELD(local_privacy_mode);
        WIM_DAX_FIELD(screen_context_enabled);
        WIM_DAX_FIELD(screen_context_excluded_bundle_ids);
        WIM_DAX_FIELD(screen_context_pause_on_idle);
        WIM_DAX_FIELD(screen_context_idle_threshold_ms);
        WIM_DAX_FIELD(context_capture_mode);
        WIM_DAX_FIELD(screen_context_ocr_quality);
        WIM_DAX_FIELD(screen_context_ocr_engine);
        WIM_DAX_DOCUMENTED_FIELD(
            screen_context_ocr_neural_model_id,
            "When set, points at a `OcrModelDescriptor.id` from the OCR catalog.\n"
            "`None` keeps the built-in routing policy of `screen_context_ocr_engine`.\n"
            "Choosing a neural model only changes what the catalog shows for now;\n"
            "neural recognition itself waits for a later backend\n"
            "(`OcrBackendKind`).");
        WIM_DAX_FIELD(screen_context_ocr_timeout_ms);
        WIM_DAX_FIELD(screen_context_token_budget);
        WIM_DAX_FIELD(screen_context_stale_threshold_ms);
        WIM_DAX_FIELD(post_process_mode);
        WIM_DAX_FIELD(post_process_cleanup_level);
        WIM_DAX_FIELD(post_process_provider_id);
        WIM_DAX_FIELD(post_process_providers);
        WIM_DAX_FIELD(post_process_api_keys, Presence::Defaulted, {}, {}, false);
        WIM_DAX_FIELD(post_process_api_key_status);
        WIM_DAX_FIELD(post_process_models);
        WIM_DAX_FIELD(selected_llm_provider_id);
        WIM_DAX_FIELD(selected_llm_model_id);
        WIM_DAX_FIELD(post_process_prompts);
        WIM_DAX_FIELD(post_process_selected_prompt_id);
        WIM_DAX_FIELD(post_process_prompt_policy_version);
        WIM_DAX_FIELD(mute_while_recording);
        WIM_DAX_FIELD(audio_ducking_enabled);
        WIM_DAX_FIELD(append_trailing_space);
        WIM_DAX_FIELD(app_language);
        WIM_DAX_FIELD(global_language_sync_enabled);
        WIM_DAX_FIELD(experimental_enabled);
        WIM_DAX_FIELD(keyboard_implementation);
        WIM_DAX_FIELD(show_tray_icon);
        WIM_DAX_FIELD(paste_delay_ms);
        WIM_DAX_FIELD(typing_tool);
        WIM_DAX_FIELD(external_script_path, Presence::RequiredInArray);
        WIM_DAX_FIELD(custom_filler_words);
        WIM_DAX_FIELD(personal_dictionary);
        WIM_DAX_FIELD(max_rewrite_strength);
        WIM_DAX_FIELD(show_preview_before_paste);
        WIM_DAX_FIELD(fallback_to_raw_on_failure);
        WIM_DAX_FIELD(app_aware_tone_enabled);
        WIM_DAX_FIELD(tone_definitions);
        WIM_DAX_FIELD(write_rules);
        WIM_DAX_FIELD(write_rules_url_capture_enabled);
        WIM_DAX_DOCUMENTED_FIELD(write_rules_enabled_override,
                                 "Master toggle for the Write Profiles rule engine. Decoupled\n"
                                 "from `app_aware_tone_enabled` so users can keep tone mappings\n"
                                 "off while still routing engine/language/output overrides\n"
                                 "based on the active app or URL. `None` falls back to the\n"
                                 "legacy app-aware-tone toggle so we don't surprise existing\n"
                                 "users on first upgrade.");
        WIM_DAX_FIELD(correction_tracking_enabled);
        WIM_DAX_FIELD(file_transcription_apply_dictionary);
        WIM_DAX_FIELD(file_transcription_asr_model_id);
        WIM_DAX_FIELD(file_transcription_diarization_model_id);
        WIM_DAX_FIELD(file_transcription_emotion_model_id);
        WIM_DAX_FIELD(snippets_enabled);
        WIM_DAX_FIELD(snippets);
        WIM_DAX_FIELD(app_theme);
        WIM_DAX_FIELD(app_font_scale);
        WIM_DAX_FIELD(continuous_improvement_hq_capture);
        WIM_DAX_DOCUMENTED_FIELD(watch_folders,
                                 "Folders Wim Dax watches; new audio files dropped into these are\n"
                                 "auto-transcribed in the background");
        WIM_DAX_DOCUMENTED_FIELD(
            markdown_export_enabled,
            "Whether automatic background export to Markdown files is enabled.");
        WIM_DAX_DOCUMENTED_FIELD(markdown_export_dir,
                                 "Destination directory for auto-exported Markdown notes.");
        WIM_DAX_DOCUMENTED_FIELD(markdown_export_min_words,
                                 "Minimum words required to trigger Markdown auto-export.",
                                 Presence::Defaulted, {}, "usize");
        WIM_DAX_DOCUMENTED_FIELD(
            markdown_export_content_source,
            "Whether an export uses the delivered/final text or the raw ASR transcript.");
        WIM_DAX_DOCUMENTED_FIELD(markdown_export_frontmatter,
                                 "Whether to include YAML frontmatter in exported Markdown files.");
        WIM_DAX_DOCUMENTED_FIELD(markdown_export_include_rewrite_selection,
                                 "Whether selection-rewrite records are eligible for auto-export.");
        WIM_DAX_DOCUMENTED_FIELD(
            markdown_export_include_failed_paste,
            "Whether records that were not delivered to the destination app are eligible.");
        WIM_DAX_DOCUMENTED_FIELD(
            http_api_enabled,
            "Whether the loopback HTTP API server is enabled. Off by default;\n"
            "when on, an HTTP server listens on `127.0.0.1` so the `wim-dax` command-line\n"
            "client and other tools can drive transcription from outside.");
        WIM_DAX_DOCUMENTED_FIELD(http_api_port,
                                 "Port the loopback API binds to when `http_api_enabled` is true.");
        WIM_DAX_DOCUMENTED_FIELD(
            http_api_token,
            "Legacy bearer token storage. New installs keep this empty and store the\n"
            "token in the OS credential store; old values are migrated lazily when\n"
            "the Local API status or HTTP server reads the token.");
        WIM_DAX_DOCUMENTED_FIELD(
            onboarding_completed,
            "Whether the first-run onboarding wizard has been completed. This is the\n"
            "source of truth for showing onboarding — it is deliberately independent\n"
            "of model availability so a fresh install always sees onboarding, even\n"
            "when the built-in Apple Speech engine reports as available.");
    }
};

#undef WIM_DAX_FIELD
#undef WIM_DAX_DOCUMENTED_FIELD

// Tunings are read in the older layout: every key optional, `rate` for the tempo, and some
// values also taken from the overrides.
template <>
struct WiderReader<settings::TtsVoiceTuningSettings> {
    static json::ReadResult<void> read(json::JsonSource& source,
                                       settings::TtsVoiceTuningSettings& out);
};

// A style control value travels as {"kind": "number" | "boolean" | "text", "value": payload},
// and is also read from the array ["kind", payload].
template <>
struct WiderReader<settings::TtsStyleControlValue> {
    static json::ReadResult<void> read(json::JsonSource& source,
                                       settings::TtsStyleControlValue& out);
};

template <>
struct OwnWriter<settings::TtsStyleControlValue> {
    static constexpr std::string_view name = "TtsStyleControlValue";
    static constexpr std::array<std::string_view, 3> kKinds{"number", "boolean", "text"};

    template <typename W, typename Status>
    static void write(W& w, Status&, const settings::TtsStyleControlValue& value) {
        w.begin_object();
        w.key("kind");
        w.string(kKinds[value.value.index()]);
        w.key("value");
        if (const auto* number = std::get_if<float>(&value.value)) {
            w.f32(*number);
        } else if (const auto* flag = std::get_if<bool>(&value.value)) {
            w.boolean(*flag);
        } else {
            w.string(std::get<std::string>(value.value));
        }
        w.end_object();
    }
};

}  // namespace wim_dax::bindings
