/*
 * Sends settings commands over HTTP and checks which command each key ends up at, with which
 * arguments, and what the reply says. A table pairs each key with a value, its command and the
 * expected arguments; the fixture registers recording handlers under those command names, so the
 * commands change no setting. A request passes the token check, the reading of the body, the
 * look-up of the trimmed key and the check of the value before a handler runs. The refusal tests
 * therefore end by making sure that no call was recorded.
 */
#include "http_api/settings_command_route.h"

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::json;

// One row of the table. All but the key and the command are JSON text: value is pasted into the
// request as it stands, while arguments and updated_keys are parsed before they are compared, so
// their spacing is free. Many string values carry blanks at both ends to show that the command
// receives them trimmed: " some value " arrives as "some value".
struct KeyCase {
    const char* key;
    const char* value;
    const char* command;
    const char* arguments;
    // The keys the reply must name, in this order. They can be more than the one sent: debug_mode
    // also names log_level.
    const char* updated_keys;
};

// Every command-backed key with a value of its form, the command that applies it and what the
// command receives.
constexpr KeyCase kKeyCases[] = {
    {"acoustic_profile", R"(" some value ")", "change_acoustic_profile_setting",
     R"({"profile":"some value"})", R"(["acoustic_profile"])"},
    {"adaptive_selection_rewrite_enabled", R"(true)",
     "change_adaptive_selection_rewrite_enabled_setting", R"({"enabled":true})",
     R"(["adaptive_selection_rewrite_enabled"])"},
    {"app_font_scale", R"(3)", "change_app_font_scale_setting", R"({"scale":3.0})",
     R"(["app_font_scale"])"},
    {"app_language", R"(" some value ")", "change_app_language_setting",
     R"({"language":"some value"})", R"(["app_language"])"},
    {"app_theme", R"(" some value ")", "change_app_theme_setting", R"({"theme":"some value"})",
     R"(["app_theme"])"},
    {"audio_enhancement_enabled", R"(true)", "change_audio_enhancement_enabled_setting",
     R"({"enabled":true})", R"(["audio_enhancement_enabled"])"},
    {"audio_enhancement_model", R"(" some value ")", "change_audio_enhancement_model_setting",
     R"({"model":"some value"})", R"(["audio_enhancement_model"])"},
    {"autostart_enabled", R"(true)", "change_autostart_setting", R"({"enabled":true})",
     R"(["autostart_enabled"])"},
    {"cloud_selection_rewrite_allowed", R"(true)", "change_cloud_selection_rewrite_allowed_setting",
     R"({"allowed":true})", R"(["cloud_selection_rewrite_allowed"])"},
    {"context_capture_mode", R"(" some value ")", "change_context_capture_mode_setting",
     R"({"mode":"some value"})", R"(["context_capture_mode"])"},
    {"debug_mode", R"(true)", "change_debug_mode_setting", R"({"enabled":true})",
     R"(["debug_mode","log_level"])"},
    {"enable_crash_reporting", R"(true)", "change_crash_reporting_setting", R"({"enabled":true})",
     R"(["enable_crash_reporting"])"},
    {"enable_usage_analytics", R"(true)", "change_usage_analytics_setting", R"({"enabled":true})",
     R"(["enable_usage_analytics"])"},
    {"external_model_storage_auto_detect", R"(true)",
     "change_external_model_storage_auto_detect_setting", R"({"enabled":true})",
     R"(["external_model_storage_auto_detect"])"},
    {"external_model_storage_enabled", R"(true)", "change_external_model_storage_enabled_setting",
     R"({"enabled":true})", R"(["external_model_storage_enabled"])"},
    {"external_model_storage_path", R"(" /some/path ")",
     "change_external_model_storage_path_setting", R"({"path":"/some/path"})",
     R"(["external_model_storage_path"])"},
    {"keyboard_implementation", R"(" some value ")", "change_keyboard_implementation_setting",
     R"({"implementation":"some value"})", R"(["keyboard_implementation","bindings"])"},
    {"local_privacy_mode", R"(true)", "change_local_privacy_mode_setting", R"({"enabled":true})",
     R"(["local_privacy_mode","post_process_provider_id","translation_provider_id"])"},
    {"markdown_export_content_source", R"(" some value ")",
     "change_markdown_export_content_source_setting", R"({"source":"some value"})",
     R"(["markdown_export_content_source"])"},
    {"markdown_export_dir", R"(null)", "change_markdown_export_dir_setting", R"({"path":null})",
     R"(["markdown_export_dir","markdown_export_enabled"])"},
    {"markdown_export_enabled", R"(true)", "change_markdown_export_enabled_setting",
     R"({"enabled":true})", R"(["markdown_export_enabled"])"},
    {"markdown_export_frontmatter", R"(true)", "change_markdown_export_frontmatter_setting",
     R"({"enabled":true})", R"(["markdown_export_frontmatter"])"},
    {"markdown_export_include_failed_paste", R"(true)",
     "change_markdown_export_include_failed_paste_setting", R"({"enabled":true})",
     R"(["markdown_export_include_failed_paste"])"},
    {"markdown_export_include_rewrite_selection", R"(true)",
     "change_markdown_export_include_rewrite_selection_setting", R"({"enabled":true})",
     R"(["markdown_export_include_rewrite_selection"])"},
    {"markdown_export_min_words", R"(1000000000000000000000000000000)",
     "change_markdown_export_min_words_setting", R"({"minWords":18446744073709551615})",
     R"(["markdown_export_min_words"])"},
    {"max_rewrite_strength", R"(255)", "change_max_rewrite_strength_setting", R"({"strength":255})",
     R"(["max_rewrite_strength"])"},
    {"overlay_position", R"(" some value ")", "change_overlay_position_setting",
     R"({"position":"some value"})", R"(["overlay_position"])"},
    {"post_process_cleanup_level", R"(" some value ")", "change_post_process_cleanup_level_setting",
     R"({"level":"some value"})",
     R"(["post_process_cleanup_level","post_process_mode","max_rewrite_strength"])"},
    {"post_process_enabled", R"(true)", "change_post_process_enabled_setting",
     R"({"enabled":true})", R"(["post_process_enabled"])"},
    {"post_process_models", R"({"openai":"gpt-small"})", "change_post_process_model_setting",
     R"({"providerId":"openai","model":"gpt-small"})",
     R"(["post_process_models","selected_llm_model_id"])"},
    {"post_process_provider_id", R"(" some value ")", "set_post_process_provider",
     R"({"providerId":"some value"})",
     R"(["post_process_provider_id","selected_llm_provider_id","selected_llm_model_id"])"},
    {"post_process_providers",
     R"({"provider_id":" custom ","base_url":" http://127.0.0.1:9/v1 ","other":1})",
     "change_post_process_base_url_setting",
     R"({"providerId":"custom","baseUrl":"http://127.0.0.1:9/v1"})",
     R"(["post_process_providers"])"},
    {"recording_overlay_style", R"(" some value ")", "change_recording_overlay_style_setting",
     R"({"style":"some value"})", R"(["recording_overlay_style"])"},
    {"screen_context_enabled", R"(true)", "change_screen_context_enabled_setting",
     R"({"enabled":true})", R"(["screen_context_enabled"])"},
    {"screen_context_excluded_bundle_ids", R"([" com.example.one ","two"])",
     "change_screen_context_excluded_bundle_ids_setting",
     R"({"bundleIds":["com.example.one","two"]})", R"(["screen_context_excluded_bundle_ids"])"},
    {"screen_context_idle_threshold_ms", R"(4294967295)",
     "change_screen_context_idle_threshold_ms_setting", R"({"thresholdMs":4294967295})",
     R"(["screen_context_idle_threshold_ms"])"},
    {"screen_context_ocr_engine", R"(" some value ")", "change_screen_context_ocr_engine_setting",
     R"({"engine":"some value"})", R"(["screen_context_ocr_engine"])"},
    {"screen_context_ocr_quality", R"(" some value ")", "change_screen_context_ocr_quality_setting",
     R"({"quality":"some value"})", R"(["screen_context_ocr_quality"])"},
    {"screen_context_ocr_timeout_ms", R"(4294967295)",
     "change_screen_context_ocr_timeout_ms_setting", R"({"timeoutMs":4294967295})",
     R"(["screen_context_ocr_timeout_ms"])"},
    {"screen_context_pause_on_idle", R"(true)", "change_screen_context_pause_on_idle_setting",
     R"({"enabled":true})", R"(["screen_context_pause_on_idle"])"},
    {"screen_context_stale_threshold_ms", R"(4294967295)",
     "change_screen_context_stale_threshold_ms_setting", R"({"staleThresholdMs":4294967295})",
     R"(["screen_context_stale_threshold_ms"])"},
    {"screen_context_token_budget", R"(4294967295)", "change_screen_context_token_budget_setting",
     R"({"tokenBudget":4294967295})", R"(["screen_context_token_budget"])"},
    {"selected_creative_audio_model_id", R"(" some value ")", "set_creative_audio_model_selection",
     R"({"modelId":"some value"})", R"(["selected_creative_audio_model_id"])"},
    {"selected_llm_model_id", R"("gpt-small")", "change_post_process_model_setting",
     R"({"providerId":"openai","model":"gpt-small"})",
     R"(["post_process_models","selected_llm_model_id"])"},
    {"selected_llm_provider_id", R"(" some value ")", "set_post_process_provider",
     R"({"providerId":"some value"})",
     R"(["post_process_provider_id","selected_llm_provider_id","selected_llm_model_id"])"},
    {"show_technical_features", R"(true)", "change_show_technical_features_setting",
     R"({"enabled":true})", R"(["show_technical_features"])"},
    {"start_hidden", R"(true)", "change_start_hidden_setting", R"({"enabled":true})",
     R"(["start_hidden"])"},
    {"translate_to_english", R"(true)", "change_translate_to_english_setting",
     R"({"enabled":true})",
     R"(["translate_to_english","translation_output_mode","translation_target_language","translation_route_preference"])"},
    {"translation_model_ids", R"({"openai":"gpt-small"})", "change_translation_model_setting",
     R"({"providerId":"openai","model":"gpt-small"})", R"(["translation_model_ids"])"},
    {"translation_provider_id", R"(" some value ")", "set_translation_provider",
     R"({"providerId":"some value"})", R"(["translation_provider_id"])"},
    {"translation_route_preference", R"(" some value ")",
     "change_translation_route_preference_setting", R"({"route":"some value"})",
     R"(["translation_route_preference"])"},
    {"tts_default_voice_id", R"(" /some/path ")", "change_tts_default_voice_id_setting",
     R"({"voiceId":"/some/path"})",
     R"(["tts_default_voice_id","selected_tts_voice_id","selected_tts_model_id"])"},
    {"tts_engine_preference", R"(" some value ")", "change_tts_engine_preference_setting",
     R"({"preference":"some value"})",
     R"(["tts_engine_preference","selected_tts_provider_id","selected_tts_model_id"])"},
    {"tts_model_store_path", R"(" /some/path ")", "change_tts_model_store_path_setting",
     R"({"path":"/some/path"})", R"(["tts_model_store_path"])"},
    {"tts_rate", R"(3)", "change_tts_rate_setting", R"({"rate":3.0})", R"(["tts_rate"])"},
    {"tts_volume", R"(3)", "change_tts_volume_setting", R"({"volume":3.0})", R"(["tts_volume"])"},
    {"update_checks_enabled", R"(true)", "change_update_checks_setting", R"({"enabled":true})",
     R"(["update_checks_enabled"])"},
};

// Serves the routes with a real settings service over a temporary store, and with a dispatcher
// whose handlers record their calls. The handlers run when a request comes in and use the
// fixture's mutex, calls and failing, which is why they capture the fixture itself.
struct SettingsCommandRoute : ::testing::Test {
    SettingsCommandRoute() {
        // The row for selected_llm_model_id sends just "gpt-small" but expects the provider
        // "openai" beside it, which is the provider stored here.
        settings->update_settings(
            [](settings::AppSettings& s) { s.post_process_provider_id = "openai"; });
        // change_post_process_model_setting and set_post_process_provider stand in two rows each,
        // so their names are added a second time and the result of add() is ignored. Both handlers
        // of such a name do the same, so it makes no difference which one answers.
        for (const auto& c : kKeyCases) {
            (void)commands->add(
                c.command,
                [this, name = std::string(c.command)](
                    const platform::CommandCall& call) -> platform::CommandResult {
                    // Keeps handlers that run at the same time from mixing up the list of calls.
                    std::lock_guard lock(mutex);
                    // Recorded before the check for failure, so a call that the handler refuses is
                    // in the list too.
                    calls.emplace_back(name, call.arguments);
                    if (failing == name) {
                        return std::unexpected(std::string("The setter refused it."));
                    }
                    // Success without a result; the status, keys and settings in the reply are the
                    // route's own work.
                    return nullptr;
                });
        }
        // Served last, once the handlers are in place and the default member initialisers have
        // made settings and commands.
        api.serve_with(RouteState(api.loopback, settings, {}, {.commands = commands}));
    }

    // Posts the body as it stands, with the test server's token, so a test can also send an object
    // with a field missing.
    test::Reply command(const std::string& body) {
        return api.call("POST", "/v1/settings/command", body);
    }
    // Sends a request that must be refused with 400 and returns its error text. The value is raw
    // JSON, so a string brings its own quotes: key tts_rate with value "fast", quotes included,
    // sends {"key":"tts_rate","value":"fast"}.
    std::string error_of(const std::string& key, const std::string& value) {
        const auto reply = command(R"({"key":)" + Json(key).dump() + R"(,"value":)" + value + "}");
        EXPECT_EQ(reply.status, 400) << key << " " << value;
        // EXPECT_EQ does not stop the test, so a reply with another status is kept from the parse,
        // which would throw where there is no error text.
        return reply.status == 400 ? Json::parse(reply.body)["error"].get<std::string>() : "";
    }

    // home and api stand before settings because the settings service is given pointers into api
    // and a path from home. Members are destroyed in reverse order, so both are still there when
    // the fixture lets go of the service.
    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = [this]() -> std::expected<std::filesystem::path, std::string> {
                return home.data_dir() / "settings_store.json";
            },
            .loopback_token = api.loopback.get(),
            .events = &api.events});
    std::shared_ptr<platform::CommandDispatcher> commands =
        std::make_shared<platform::CommandDispatcher>();
    std::mutex mutex;
    // Command name and arguments, in the order the handlers ran. It grows over a whole test unless
    // the test clears it.
    std::vector<std::pair<std::string, Json>> calls;
    // Set to a command's name, it makes the handler of that name return an error while the others
    // still succeed.
    std::string failing;
};

TEST_F(SettingsCommandRoute, EveryKeyReachesItsCommandWithTheCheckedValue) {
    // A row added or removed must be matched by this count; without it a lost row would simply go
    // untested.
    ASSERT_EQ(std::size(kKeyCases), 57u);
    for (const auto& c : kKeyCases) {
        SCOPED_TRACE(c.key);
        // Each round starts from an empty list, or the check for exactly one call would fail from
        // the second key on.
        calls.clear();
        // The key is pasted in without escaping, which works because the table's keys are plain
        // names.
        const auto reply =
            command(std::string(R"({"key":")") + c.key + R"(","value":)" + c.value + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
        // Parsed with the keys in their written order, so begin() is the first key of the reply.
        // Plain Json sorts its keys and would give "settings" there instead of "status".
        const auto answer = nlohmann::ordered_json::parse(reply.body);
        EXPECT_EQ(answer.begin().key(), "status");
        EXPECT_EQ(answer["status"], "ok");
        // Turned into plain Json to match the table's side. The order of an array still counts:
        // ["log_level","debug_mode"] would fail for debug_mode.
        EXPECT_EQ(Json(answer["updated_keys"]), Json::parse(c.updated_keys));
        // Compared as text, so the order of keys must match as well. Since the handlers change
        // nothing, this shows that the reply carries the service's current settings, not that a
        // command altered them.
        EXPECT_EQ(
            answer["settings"].dump(),
            nlohmann::ordered_json::parse(settings->get_settings().serialize().value()).dump());
        // ASSERT, since the next lines read calls[0]; it also catches a command that ran twice.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, c.command);
        // Numbers compare by value, so 3 and 3.0 are equal here. For markdown_export_min_words the
        // request's number is far beyond 64 bits and must arrive as 18446744073709551615, the
        // largest unsigned 64-bit value, instead of being refused.
        EXPECT_EQ(calls[0].second, Json::parse(c.arguments));
    }
}

// Steps just over the edges that the key table stays within: 4294967295 passes there and
// 4294967296 is too large here, as 255 passes and 256 does not for max_rewrite_strength. What null
// means depends on the key: app_theme refuses it, while markdown_export_dir accepts it.
TEST_F(SettingsCommandRoute, ValuesOutsideTheirFormAreRefusedBeforeAnyCommand) {
    const struct {
        const char* key;
        const char* value;
        // The whole message is compared, so a change of wording in the route needs the same change
        // here.
        const char* error;
    } cases[] = {
        {"screen_context_ocr_timeout_ms", "4294967296",
         "'screen_context_ocr_timeout_ms' is too large."},
        {"screen_context_ocr_timeout_ms", "1.5",
         "'screen_context_ocr_timeout_ms' expects an unsigned integer value."},
        {"screen_context_ocr_timeout_ms", "-1",
         "'screen_context_ocr_timeout_ms' expects an unsigned integer value."},
        {"max_rewrite_strength", "256", "'max_rewrite_strength' is too large."},
        {"markdown_export_min_words", "-5", "Minimum words must be a nonnegative integer."},
        {"markdown_export_min_words", "2.5", "Minimum words must be a nonnegative integer."},
        {"markdown_export_dir", R"("")", "'markdown_export_dir' expects a non-empty string value."},
        {"tts_model_store_path", "3", "'tts_model_store_path' expects a string or null value."},
        {"tts_rate", R"("fast")", "'tts_rate' expects a numeric value."},
        {"screen_context_excluded_bundle_ids", R"("com.example")",
         "'screen_context_excluded_bundle_ids' expects an array of strings."},
        {"screen_context_excluded_bundle_ids", R"(["com.example",""])",
         "'screen_context_excluded_bundle_ids' expects a non-empty string value."},
        {"post_process_models", R"("gpt")", "'post_process_models' expects an object value."},
        {"post_process_models", "{}",
         R"('post_process_models' expects { "provider_id": string, "model": string } or a )"
         "one-entry provider map."},
        {"post_process_models", R"({"a":"m","b":"n"})",
         R"('post_process_models' expects { "provider_id": string, "model": string } or a )"
         "one-entry provider map."},
        {"post_process_models", R"({"provider_id":"openai","model":""})",
         "'model' expects a non-empty string value."},
        {"translation_model_ids", R"({"provider_id":" ","model":"m"})",
         "'provider_id' expects a non-empty string value."},
        {"translation_model_ids", R"({"openai":""})", "'openai' expects a non-empty string value."},
        {"post_process_providers", R"({"provider_id":"custom"})",
         "'post_process_providers' requires base_url."},
        {"post_process_providers", R"({"base_url":"http://127.0.0.1:9"})",
         "'post_process_providers' requires provider_id."},
        {"post_process_providers", R"({"provider_id":"custom","base_url":" "})",
         "'base_url' expects a non-empty string value."},
        {"debug_mode", R"("true")", "'debug_mode' expects a boolean value."},
        // The program that receives every dictation is chosen in the window only.
        {"external_script_path", R"("/home/u/paste.sh")",
         "The external script receives every dictation, so only you choose it, in the Wim Dax "
         "window (Settings → Output & Paste → Paste Method); the local API cannot set it."},
        {" external_script_path ", "null",
         "The external script receives every dictation, so only you choose it, in the Wim Dax "
         "window (Settings → Output & Paste → Paste Method); the local API cannot set it."},
        // So is the folder of the speech runtime, whose Python runs as the user.
        {"speech_runtime_path", R"("/tmp/speech")",
         "The speech runtime folder holds a program that Wim Dax runs as you, so only you choose "
         "it, in the Wim Dax window; the local API cannot set it."},
        {"speech_runtime_path", "null",
         "The speech runtime folder holds a program that Wim Dax runs as you, so only you choose "
         "it, in the Wim Dax window; the local API cannot set it."},
        {"app_theme", "null", "'app_theme' expects a non-empty string value."},
        {"   ", "true", "key is required."},
    };
    for (const auto& c : cases) {
        // The two keys kept for the window are refused with a path and with null alike, so the key
        // is judged before the value. Blanks round external_script_path do not get it past that
        // check.
        EXPECT_EQ(error_of(c.key, c.value), c.error) << c.key << " " << c.value;
    }
    // One check covers the whole list: calls is never cleared here, so a request that had reached
    // a handler would still show.
    EXPECT_TRUE(calls.empty());
}

// A key must equal a table key once trimmed: App_theme differs in case, and tts_rate_x only starts
// like tts_rate. log_level and bindings appear among the updated keys of debug_mode and
// keyboard_implementation, yet cannot be sent themselves.
TEST_F(SettingsCommandRoute, OnlyTheTableKeysAreCommandBacked) {
    for (const char* key : {"App_theme", "http_api_enabled", "bindings", "log_level",
                            "push_to_talk", " tts_rate_x"}) {
        // The message quotes the key without its leading blank: " tts_rate_x" is cut from position
        // 1 and gives "tts_rate_x", while a key without blanks is cut from 0 and stays whole. A
        // key of blanks alone would make substr throw, so none may be added to this list.
        const std::string trimmed =
            std::string(key).substr(std::string(key).find_first_not_of(' '));
        EXPECT_EQ(error_of(key, "true"),
                  "'" + trimmed +
                      "' is not a command-backed setting. Use /v1/settings/patch for patchable "
                      "fields or /v1/settings/schema for routing.");
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsCommandRoute, TheTrimmedKeyIsAppliedAndASetterErrorPassedOn) {
    auto reply = command(R"({"key":" app_theme ","value":"dark"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The reply names the key in its trimmed form, not as it was sent.
    EXPECT_EQ(Json::parse(reply.body)["updated_keys"], Json::array({"app_theme"}));
    EXPECT_EQ(calls.back().second, Json({{"theme", "dark"}}));

    reply = command(R"({"key":"tts_model_store_path","value":"   "})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(calls.back().second, Json({{"path", nullptr}})) << "blank as none, as null";

    // From here on the handler behind tts_rate refuses. The value 1 is a valid number, so the 400
    // below comes from the command and not from the check of the value.
    failing = "change_tts_rate_setting";
    reply = command(R"({"key":"tts_rate","value":1})");
    EXPECT_EQ(reply.status, 400);
    // The handler's text reaches the client word for word, in the same error object that the
    // route's own refusals use.
    EXPECT_EQ(reply.body, R"({"error":"The setter refused it."})");
}

TEST_F(SettingsCommandRoute, TheTokenIsReadBeforeTheBody) {
    // Token and content type are in order here, so what is left to complain about is the missing
    // value.
    EXPECT_EQ(command(R"({"key":"app_theme"})").status, 422);
    // The right token but no content type: the answer is 415, although the value is missing too,
    // so the content type is looked at before the fields.
    EXPECT_EQ(test::send("POST", api.url("/v1/settings/command"),
                         {{"x-wim-dax-api-token", api.token()}}, R"({"key":"app_theme"})")
                  .status,
              415);
    // The same request without the token: 401 wins over both the missing content type and the
    // missing value.
    EXPECT_EQ(
        test::send("POST", api.url("/v1/settings/command"), {}, R"({"key":"app_theme"})").status,
        401);
    // Only the token is missing now; a command that is otherwise complete is refused all the same.
    EXPECT_EQ(
        test::send("POST", api.url("/v1/settings/command"), {{"Content-Type", "application/json"}},
                   R"({"key":"app_theme","value":"dark"})")
            .status,
        401);
    // None of the four requests got as far as a command, whichever check stopped it.
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace wim_dax::http_api
