#include "http_api/settings_routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "audio_toolkit/recording/test_audio_app.h"
#include "platform/log/file_log_level.h"
#include "route_fakes.h"
#include "settings/app_settings.h"
#include "settings/field/custom_words.h"
#include "settings/field/history_limit.h"
#include "settings/field/push_to_talk.h"
#include "settings/field/show_tray_icon.h"
#include "settings/field/snippets_enabled.h"
#include "settings/field/tts_rate.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/setting_declarations.h"
#include "settings/settings_service.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

struct Group {
    const char* route;
    const char* note;
};

// The owner of each group of keys a patch may not change.
constexpr Group kGroups[] = {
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
};

struct KeyRow {
    const char* key;
    int group;  // 0: patchable
};

// Every key of the settings forms, sorted, with its group.
constexpr KeyRow kKeys[] = {
    {"acoustic_profile", 6},
    {"adaptive_selection_rewrite_enabled", 6},
    {"always_on_microphone", 0},
    {"app_aware_tone_enabled", 0},
    {"app_font_scale", 24},
    {"app_language", 20},
    {"app_theme", 24},
    {"append_trailing_space", 0},
    {"audio_ducking_enabled", 0},
    {"audio_enhancement_enabled", 14},
    {"audio_enhancement_model", 14},
    {"audio_feedback", 0},
    {"audio_feedback_volume", 0},
    {"auto_submit", 0},
    {"auto_submit_key", 0},
    {"autostart_enabled", 3},
    {"bindings", 1},
    {"clamshell_microphone", 7},
    {"clipboard_handling", 0},
    {"cloud_selection_rewrite_allowed", 6},
    {"context_capture_mode", 17},
    {"continuous_improvement_hq_capture", 0},
    {"correction_tracking_enabled", 0},
    {"custom_filler_words", 0},
    {"custom_words", 0},
    {"debug_mode", 2},
    {"enable_crash_reporting", 3},
    {"enable_usage_analytics", 3},
    {"experimental_enabled", 0},
    {"external_model_storage_auto_detect", 13},
    {"external_model_storage_enabled", 13},
    {"external_model_storage_path", 13},
    {"external_script_path", 21},
    {"fallback_to_raw_on_failure", 0},
    {"file_transcription_apply_dictionary", 0},
    {"file_transcription_asr_model_id", 0},
    {"file_transcription_diarization_model_id", 0},
    {"file_transcription_emotion_model_id", 0},
    {"global_language_sync_enabled", 0},
    {"history_auto_analyze_speakers_long_recordings_enabled", 0},
    {"history_auto_analyze_speakers_min_duration_ms", 0},
    {"history_limit", 0},
    {"http_api_enabled", 25},
    {"http_api_port", 25},
    {"http_api_token", 26},
    {"keyboard_implementation", 3},
    {"local_privacy_mode", 16},
    {"log_level", 0},
    {"markdown_export_content_source", 6},
    {"markdown_export_dir", 6},
    {"markdown_export_enabled", 6},
    {"markdown_export_frontmatter", 6},
    {"markdown_export_include_failed_paste", 6},
    {"markdown_export_include_rewrite_selection", 6},
    {"markdown_export_min_words", 6},
    {"max_rewrite_strength", 16},
    {"model_unload_timeout", 0},
    {"mute_while_recording", 0},
    {"onboarding_completed", 0},
    {"overlay_position", 15},
    {"paste_delay_ms", 0},
    {"paste_method", 0},
    {"personal_dictionary", 0},
    {"post_process_api_key_status", 19},
    {"post_process_cleanup_level", 16},
    {"post_process_enabled", 16},
    {"post_process_mode", 0},
    {"post_process_models", 16},
    {"post_process_prompt_policy_version", 0},
    {"post_process_prompts", 0},
    {"post_process_provider_id", 16},
    {"post_process_providers", 16},
    {"post_process_selected_prompt_id", 0},
    {"push_to_talk", 0},
    {"recording_overlay_style", 15},
    {"recording_retention_period", 0},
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
    {"selected_language", 0},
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
    {"selection_translation_destination_mode", 0},
    {"show_preview_before_paste", 0},
    {"show_technical_features", 2},
    {"show_tray_icon", 0},
    {"snippets", 23},
    {"snippets_enabled", 23},
    {"sound_theme", 0},
    {"speech_backend_override", 0},
    {"speech_runtime_path", 28},
    {"start_hidden", 2},
    {"tone_definitions", 0},
    {"translate_to_english", 9},
    {"translation_bilingual_layout", 0},
    {"translation_destination_mode", 0},
    {"translation_model_ids", 9},
    {"translation_output_mode", 0},
    {"translation_provider_id", 9},
    {"translation_route_preference", 9},
    {"translation_target_language", 0},
    {"translation_translate_snippets", 0},
    {"tts_active_preset_id", 0},
    {"tts_auto_readback_mode", 0},
    {"tts_auto_readback_scope", 0},
    {"tts_default_voice_id", 10},
    {"tts_enabled", 0},
    {"tts_engine_preference", 10},
    {"tts_model_store_path", 13},
    {"tts_rate", 10},
    {"tts_readback_text_mode", 0},
    {"tts_stop_on_record", 0},
    {"tts_voice_presets", 0},
    {"tts_volume", 10},
    {"typing_tool", 0},
    {"update_checks_enabled", 3},
    {"watch_folders", 0},
    {"word_correction_threshold", 0},
    {"write_rules", 22},
    {"write_rules_enabled_override", 22},
    {"write_rules_url_capture_enabled", 22},
};

struct SettingsRoutes : ::testing::Test {
    SettingsRoutes() { serve(); }

    void serve(std::weak_ptr<audio_toolkit::recording::AudioRecordingManager> recording = {}) {
        api.serve_with(
            RouteState(api.loopback, settings, {}, {.recording = recording, .app = app}));
    }
    std::string stored_text() {
        settings->flush();
        std::ostringstream text;
        text << std::ifstream(data_dir / "settings_store.json").rdbuf();
        return text.str();
    }
    nlohmann::json stored() { return nlohmann::json::parse(stored_text())["settings"]; }
    test::Reply patch(const std::string& body) {
        return api.call("POST", "/v1/settings/patch", body);
    }

    wim_dax::test::TempHome home;
    std::filesystem::path data_dir = home.data_dir() / "wim-dax";
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(data_dir);
    std::shared_ptr<test::RecordingAppControl> app = std::make_shared<test::RecordingAppControl>();
};

TEST_F(SettingsRoutes, TheSchemaDescribesEveryKeySortedWithItsOwner) {
    settings->update_settings(
        [](settings::AppSettings& s) { settings::field::tts_rate(s) = 2.0f; });
    const auto reply = api.call("GET", "/v1/settings/schema");
    ASSERT_EQ(reply.status, 200);
    const auto schema = Json::parse(reply.body);
    EXPECT_EQ(schema.begin().key(), "fields");
    const auto& fields = schema["fields"];
    // Every written key is described; a setting added since the table was written is described
    // as its declaration says.
    std::vector<std::string> keys;
    for (const auto& field : fields) {
        keys.push_back(field["key"]);
    }
    EXPECT_TRUE(std::ranges::is_sorted(keys));
    for (const KeyRow& row : kKeys) {
        EXPECT_NE(std::ranges::find(keys, row.key), keys.end()) << row.key;
    }
    std::vector<std::string> protected_keys;
    for (const auto& field : fields) {
        const auto* written =
            std::ranges::find(kKeys, field["key"].get<std::string>(), &KeyRow::key);
        const auto* declared = settings::find_setting_declaration(field["key"].get<std::string>());
        const KeyRow row =
            written != std::end(kKeys)
                ? *written
                : KeyRow{field["key"].get_ref<const std::string&>().c_str(),
                         declared == nullptr ? -1 : static_cast<int>(declared->group)};
        SCOPED_TRACE(row.key);
        ASSERT_GE(row.group, 0) << "neither written down nor declared";
        if (declared != nullptr) {
            EXPECT_EQ(row.group, static_cast<int>(declared->group)) << "the declaration's group";
        }
        std::vector<std::string> names;
        for (const auto& [name, value] : field.items()) {
            names.push_back(name);
        }
        EXPECT_EQ(names,
                  (std::vector<std::string>{"key", "value_type", "patchable", "route", "note"}));
        EXPECT_EQ(field["key"], row.key);
        EXPECT_EQ(field["patchable"], row.group == 0);
        if (row.group == 0) {
            EXPECT_TRUE(field["route"].is_null());
            EXPECT_TRUE(field["note"].is_null());
            continue;
        }
        protected_keys.push_back(row.key);
        EXPECT_EQ(field["route"], kGroups[row.group - 1].route);
        EXPECT_EQ(field["note"], kGroups[row.group - 1].note);
    }
    EXPECT_EQ(schema["protected_fields"], Json(protected_keys));
    const auto type_of = [&](std::string_view key) {
        for (const auto& field : fields) {
            if (field["key"] == key) {
                return field["value_type"].get<std::string>();
            }
        }
        return std::string("absent");
    };
    EXPECT_EQ(type_of("selected_microphone"), "null");
    EXPECT_EQ(type_of("tts_rate"), "number") << "a whole value of a floating field";
    EXPECT_EQ(type_of("history_limit"), "integer");
    EXPECT_EQ(type_of("push_to_talk"), "boolean");
    EXPECT_EQ(type_of("bindings"), "object");
    EXPECT_EQ(type_of("post_process_api_keys"), "absent");
    EXPECT_EQ(test::send("GET", api.url("/v1/settings/schema")).status, 401);
}

TEST_F(SettingsRoutes, BothReadPathsAnswerTheRecordInDeclarationOrder) {
    const auto first = api.call("GET", "/v1/settings");
    const auto second = api.call("GET", "/v1/app/settings");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.content_type, "application/json");
    EXPECT_EQ(first.body, second.body);
    EXPECT_EQ(first.body, settings->get_settings().serialize().value());
    const auto record = Json::parse(first.body);
    EXPECT_EQ(record.begin().key(), "bindings");
    EXPECT_EQ(std::next(record.begin()).key(), "push_to_talk");
    EXPECT_EQ(record.back(), record["onboarding_completed"]);
    EXPECT_FALSE(record.contains("post_process_api_keys"));
    EXPECT_EQ(test::send("GET", api.url("/v1/app/settings")).status, 401);
}

TEST_F(SettingsRoutes, APlainFieldIsPatchedAndSavedOnceEitherWay) {
    for (const char* body :
         {R"({"updates":{"push_to_talk":true},"history_limit":3})", R"({"push_to_talk":true})"}) {
        SCOPED_TRACE(body);
        settings->update_settings(
            [](settings::AppSettings& s) { settings::field::push_to_talk(s) = false; });
        const auto limit = settings::field::history_limit(*settings);
        api.events.clear();
        const auto reply = patch(body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto answer = Json::parse(reply.body);
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"status", "updated_keys", "settings"}));
        EXPECT_EQ(answer["status"], "ok");
        EXPECT_EQ(answer["updated_keys"], Json::array({"push_to_talk"}));
        EXPECT_EQ(answer["settings"]["push_to_talk"], true);
        EXPECT_EQ(stored()["push_to_talk"], true);
        EXPECT_EQ(stored()["history_limit"], limit) << "keys beside updates are ignored";
        EXPECT_EQ(api.events.count("settings-changed"), 1u);
    }
    EXPECT_EQ(api.call("POST", "/v1/settings", R"({"push_to_talk":false})").status, 200);
    EXPECT_FALSE(settings::field::push_to_talk(*settings));
}

TEST_F(SettingsRoutes, KeysAreTakenInByteOrderAndValuesReplacedWhole) {
    settings->update_settings([](settings::AppSettings& s) {
        settings::field::custom_words(s) = {"alpha", "beta"};
    });
    auto reply = patch(R"({"tts_enabled":true,"custom_words":["gamma"],"auto_submit":true})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["updated_keys"],
              Json::array({"auto_submit", "custom_words", "tts_enabled"}));
    EXPECT_EQ(stored()["custom_words"], nlohmann::json::array({"gamma"}));
}

// A key given twice is refused as in every other request body, at any depth, and saves nothing.
TEST_F(SettingsRoutes, AKeyGivenTwiceIsRefused) {
    const std::uint64_t limit = settings::field::history_limit(*settings);
    for (const char* body : {R"({"history_limit":4,"history_limit":9})",
                             R"({"updates":{"history_limit":4,"history_limit":9}})",
                             R"({"updates":{"history_limit":4},"updates":{"history_limit":9}})"}) {
        const auto reply = patch(body);
        EXPECT_EQ(reply.status, 422) << body;
        EXPECT_TRUE(
            reply.body.starts_with("Failed to deserialize the JSON body into the target "
                                   "type: duplicate field `"))
            << reply.body;
        EXPECT_EQ(settings::field::history_limit(*settings), limit) << body;
    }
}

TEST_F(SettingsRoutes, ARefusedPatchSavesNothingAndSaysWhy) {
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"{}", "At least one setting update is required."},
        {R"({"updates":{}})", "At least one setting update is required."},
        {"[]", R"(Expected a JSON object or { "updates": { ... } }.)"},
        {R"("push_to_talk")", R"(Expected a JSON object or { "updates": { ... } }.)"},
        {R"({"updates":[]})", "updates must be a JSON object."},
        {R"({"zzz_unknown":1,"bindings":{}})",
         "'bindings' is not patchable through /v1/settings/patch. Use /v1/settings/shortcut. "
         "Shortcut bindings require registration side effects."},
        {R"({"bindings":{},"a_unknown":1})", "Unknown setting field: 'a_unknown'."},
        {R"({"http_api_token":"x"})",
         "'http_api_token' is not patchable through /v1/settings/patch. Use protected. Local "
         "API token lives in the OS credential store."},
        {R"({"http_api_port":9000})",
         "'http_api_port' is not patchable through /v1/settings/patch. Use Settings > "
         "Diagnostics. Changing the running API server from inside its own request is "
         "intentionally blocked."},
        {R"({"post_process_api_keys":{}})",
         "'post_process_api_keys' is not patchable through /v1/settings/patch. Use protected. "
         "Provider API keys live in the OS credential store."},
        {R"({"Push_to_talk":true})", "Unknown setting field: 'Push_to_talk'."},
        {R"({"always_on_microphone":true})", "AudioRecordingManager is unavailable."},
        {R"({"external_script_path":"/home/u/paste.sh"})",
         "'external_script_path' is not patchable through /v1/settings/patch. Use Settings > "
         "Output & Paste. The external script receives every dictation, so only the user "
         "chooses it, in the window."},
        {R"({"speech_runtime_path":"/tmp/speech"})",
         "'speech_runtime_path' is not patchable through /v1/settings/patch. Use the Wim Dax "
         "window. The speech runtime folder holds a program that runs as the user, so only the "
         "user chooses it, in the window."},
        {R"({"paste_method":"external_script"})",
         "The External Script paste method hands every dictation to a program, so only you "
         "choose it, in the Wim Dax window (Settings → Output & Paste → Paste Method); the local "
         "API cannot set it."},
        {R"({"updates":{"push_to_talk":false,"speech_backend_override":" MLX_audio"}})",
         "The speech back end 'mlx_audio' is not used: MLX models need the MLX runtime and their "
         "converted models, which this build does not have for Linux; this computer cannot run "
         "them. The local speech runtime serves instead."},
    };
    (void)settings->get_settings();
    const auto before = stored_text();
    api.events.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = patch(c.body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, Json({{"error", c.error}}).dump());
    }
    const auto reply = patch(R"({"push_to_talk":{}})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_TRUE(
        Json::parse(reply.body)["error"].get<std::string>().starts_with("Invalid settings patch: "))
        << reply.body;
    EXPECT_EQ(stored_text(), before);
    EXPECT_EQ(api.events.count("settings-changed"), 0u);
    EXPECT_EQ(test::send("POST", api.url("/v1/settings/patch"),
                         {{"x-wim-dax-api-token", api.token()}}, "{}")
                  .status,
              415);
    EXPECT_EQ(test::send("POST", api.url("/v1/settings/patch"),
                         {{"Content-Type", "application/json"}}, R"({"push_to_talk":true})")
                  .status,
              401);
}

// Each route that changes the settings: a change the file cannot take is in effect, and the
// answer is the server's fault with the reason, not a refusal of the request.
TEST_F(SettingsRoutes, AChangeTheFileCannotTakeIsInEffectAndAnswersWhyAsAServerError) {
    (void)settings->get_settings();
    settings->flush();
    const auto path = data_dir / "settings_store.json";
    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "occupied");  // the rename fails
    const struct {
        const char* route;
        const char* body;
        std::function<bool(const settings::AppSettings&)> in_effect;
    } cases[] = {
        {"/v1/settings/patch", R"({"push_to_talk":true})",
         [](const settings::AppSettings& s) { return settings::field::push_to_talk(s); }},
        {"/v1/phrase-keys/enabled", R"({"enabled":false})",
         [](const settings::AppSettings& s) { return !settings::field::snippets_enabled(s); }},
        {"/v1/write-rules/enabled", R"({"enabled":false})",
         [](const settings::AppSettings& s) {
             return settings::field::write_rules_enabled_override(s) == false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        const auto reply = api.call("POST", c.route, c.body);
        EXPECT_EQ(reply.status, 500) << reply.body;
        const std::string why = Json::parse(reply.body).value("error", "");
        EXPECT_TRUE(why.starts_with("The settings could not be saved: Failed to write '" +
                                    path.string() + "': "))
            << reply.body;
        EXPECT_TRUE(c.in_effect(settings->get_settings()));
    }
    EXPECT_EQ(patch(R"({"history_limit":"many"})").status, 400) << "a refusal stays a refusal";
}

TEST_F(SettingsRoutes, SideEffectsRunEvenForAnUnchangedValue) {
    audio_toolkit::recording::recording_test::TestAudioApp audio;
    const auto manager = audio.manager();
    serve(manager);
    const bool tray = settings::field::show_tray_icon(*settings);
    auto reply = patch(Json({{"show_tray_icon", tray}}).dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(app->calls(), std::vector<std::string>{tray ? "tray shown" : "tray hidden"});

    ASSERT_FALSE(manager->stream_open());
    reply = patch(R"({"always_on_microphone":true})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(manager->stream_open()) << "the microphone stays open from now on";
    EXPECT_EQ(stored()["always_on_microphone"], true);
    reply = patch(R"({"always_on_microphone":false})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_FALSE(manager->stream_open());
}

TEST_F(SettingsRoutes, AnErrorLevelHidesInfoLinesFromTheReplyOn) {
    const auto file_level = log::file_log_level.load();
    wim_dax::test::LogCapture logs;
    const auto reply = patch(R"({"log_level":"error"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    log::info("settings_test", "an info line after the reply");
    log::error("settings_test", "an error line after the reply");
    EXPECT_FALSE(logs.contains("an info line after the reply"));
    EXPECT_TRUE(logs.contains("an error line after the reply"));
    EXPECT_EQ(log::file_log_level.load(), static_cast<std::uint8_t>(log::Level::Error));
    log::set_max_level(log::Level::Trace);
    log::file_log_level.store(file_level);
}

TEST_F(SettingsRoutes, ASettingSavedDuringAPatchIsKept) {
    std::thread other;
    app->during_tray = [&] {
        other = std::thread([this] {
            settings->update_settings(
                [](settings::AppSettings& s) { settings::field::history_limit(s) = 7; });
        });
        // Time for the other writer to reach the settings while the patch holds them.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    const auto reply = patch(R"({"show_tray_icon":false,"push_to_talk":true})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    other.join();
    const auto saved = stored();
    EXPECT_EQ(saved["history_limit"], 7);
    EXPECT_EQ(saved["push_to_talk"], true);
    EXPECT_EQ(saved["show_tray_icon"], false);
}

}  // namespace
}  // namespace wim_dax::http_api
