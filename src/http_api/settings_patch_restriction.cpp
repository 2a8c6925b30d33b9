#include "http_api/settings_patch_restriction.h"

#include <algorithm>
#include <array>

namespace wim_dax::http_api {
namespace {

// Where the keys of each group are changed instead, and why.
constexpr std::array<PatchRestriction, 28> kGroups = {{
    {"/v1/settings/shortcut", "Shortcut bindings require registration side effects."},
    {"/v1/settings/command", "This setting emits runtime state updates after saving."},
    {"/v1/settings/command", "This setting applies runtime platform side effects."},
    {"/v1/models/stt/select", "STT selection requires model load side effects."},
    {"/v1/audio/microphone", "Microphone selection updates the active audio manager."},
    {"/v1/settings/command",
     "These settings require privacy, folder authorization, or recording-pipeline validation."},
    {"/v1/audio/clamshell-microphone",
     "Clamshell microphone selection has a dedicated audio route."},
    {"/v1/audio/output", "Output-device selection has a dedicated audio route."},
    {"/v1/settings/command",
     "Translation settings validate providers and local privacy constraints."},
    {"/v1/settings/command",
     "TTS preference settings synchronize related voice/provider fields or clamp values."},
    {"/v1/models/tts/select", "TTS selection should stay synchronized with the runtime catalog."},
    {"/v1/settings/command", "Creative Audio model selection validates install/runtime readiness."},
    {"/v1/settings/command", "Runtime path settings are trimmed and normalized before saving."},
    {"/v1/settings/command", "Audio enhancement changes refresh the active audio pipeline."},
    {"/v1/settings/command", "Overlay settings apply to live windows immediately."},
    {"/v1/settings/command",
     "Post-processing settings validate providers and synchronize related LLM fields."},
    {"/v1/settings/command",
     "Screen-context settings use command validation, clamping, or UI notification side effects."},
    {"/v1/ocr/select", "OCR model selection validates install/runtime readiness."},
    {"protected",
     "API key status is derived from the credential store; update keys through provider-specific "
     "commands."},
    {"/v1/settings/command", "Changing app language refreshes the tray menu."},
    {"Settings > Output & Paste",
     "The external script receives every dictation, so only the user chooses it, in the window."},
    {"/v1/write-rules",
     "Write Profile changes have dedicated routes for validation, ordering, and rule-resolution "
     "tests."},
    {"/v1/phrase-keys",
     "Phrase Keys have dedicated CRUD routes that validate triggers and preserve import/export "
     "behavior."},
    {"/v1/settings/command", "Appearance settings are validated or clamped before saving."},
    {"Settings > Diagnostics",
     "Changing the running API server from inside its own request is intentionally blocked."},
    {"protected", "Local API token lives in the OS credential store."},
    {"protected", "Provider API keys live in the OS credential store."},
    {"the Wim Dax window",
     "The speech runtime folder holds a program that runs as the user, so only the user chooses "
     "it, in the window."},
}};

struct RestrictedKey {
    std::string_view key;
    int group;  // from 1
};

// Sorted by key for the lookup.
constexpr RestrictedKey kRestrictedKeys[] = {
    {"acoustic_profile", 6},
    {"adaptive_selection_rewrite_enabled", 6},
    {"app_font_scale", 24},
    {"app_language", 20},
    {"app_theme", 24},
    {"audio_enhancement_enabled", 14},
    {"audio_enhancement_model", 14},
    {"autostart_enabled", 3},
    {"bindings", 1},
    {"clamshell_microphone", 7},
    {"cloud_selection_rewrite_allowed", 6},
    {"context_capture_mode", 17},
    {"debug_mode", 2},
    {"enable_crash_reporting", 3},
    {"enable_usage_analytics", 3},
    {"external_model_storage_auto_detect", 13},
    {"external_model_storage_enabled", 13},
    {"external_model_storage_path", 13},
    {"external_script_path", 21},
    {"http_api_enabled", 25},
    {"http_api_port", 25},
    {"http_api_token", 26},
    {"keyboard_implementation", 3},
    {"local_privacy_mode", 16},
    {"markdown_export_content_source", 6},
    {"markdown_export_dir", 6},
    {"markdown_export_enabled", 6},
    {"markdown_export_frontmatter", 6},
    {"markdown_export_include_failed_paste", 6},
    {"markdown_export_include_rewrite_selection", 6},
    {"markdown_export_min_words", 6},
    {"max_rewrite_strength", 16},
    {"overlay_position", 15},
    {"post_process_api_key_status", 19},
    {"post_process_api_keys", 27},
    {"post_process_cleanup_level", 16},
    {"post_process_enabled", 16},
    {"post_process_models", 16},
    {"post_process_provider_id", 16},
    {"post_process_providers", 16},
    {"recording_overlay_style", 15},
    {"screen_context_enabled", 17},
    {"screen_context_excluded_bundle_ids", 17},
    {"screen_context_idle_threshold_ms", 17},
    {"screen_context_ocr_engine", 17},
    {"screen_context_ocr_neural_model_id", 18},
    {"screen_context_ocr_quality", 17},
    {"screen_context_ocr_timeout_ms", 17},
    {"screen_context_pause_on_idle", 17},
    {"screen_context_stale_threshold_ms", 17},
    {"screen_context_token_budget", 17},
    {"selected_creative_audio_model_id", 12},
    {"selected_llm_model_id", 16},
    {"selected_llm_provider_id", 16},
    {"selected_microphone", 5},
    {"selected_model", 4},
    {"selected_output_device", 8},
    {"selected_stt_model_id", 4},
    {"selected_stt_provider_id", 4},
    {"selected_tts_model_id", 11},
    {"selected_tts_profile_id", 11},
    {"selected_tts_provider_id", 11},
    {"selected_tts_voice_id", 11},
    {"show_technical_features", 2},
    {"snippets", 23},
    {"snippets_enabled", 23},
    {"speech_runtime_path", 28},
    {"start_hidden", 2},
    {"translate_to_english", 9},
    {"translation_model_ids", 9},
    {"translation_provider_id", 9},
    {"translation_route_preference", 9},
    {"tts_default_voice_id", 10},
    {"tts_engine_preference", 10},
    {"tts_model_store_path", 13},
    {"tts_rate", 10},
    {"tts_volume", 10},
    {"update_checks_enabled", 3},
    {"write_rules", 22},
    {"write_rules_enabled_override", 22},
    {"write_rules_url_capture_enabled", 22},
};

}  // namespace

std::optional<PatchRestriction> settings_patch_restriction(std::string_view key) {
    const auto found = std::ranges::lower_bound(kRestrictedKeys, key, {}, &RestrictedKey::key);
    if (found == std::end(kRestrictedKeys) || found->key != key) {
        return std::nullopt;
    }
    return kGroups[static_cast<std::size_t>(found->group - 1)];
}

}  // namespace wim_dax::http_api
