/*
 * Sends translations to an HTTP server on this machine that gives scripted answers and records
 * requests, so a test can check both the outcome and whether anything was sent.
 * translation_settings() builds the record the tests start from, and they change the fields they
 * are about. The route table covers the choice between no translation, the speech engine's English
 * and a provider. Later tests cover the prompt and key, empty answers, long texts and choosing a
 * provider through the settings service.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/secrets/secrets.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/translation_model_ids.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_provider_id.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "text_rules/translation.h"

namespace wim_dax::text_rules {
namespace {

using settings::TranslationOutputMode;
using settings::TranslationRoutePreference;
using test::FakeHttpServer;
using test::ScriptedResponse;

std::string answer_body(std::string_view content) {
    // The brace depth decides the JSON type. A list of name and value pairs becomes an object, and
    // the extra pair of braces after "choices" makes an array holding one such object.
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

// Settings whose translation provider "fake" is the test's server on this machine.
settings::SettingsCopy translation_settings(const FakeHttpServer& server) {
    settings::SettingsCopy settings;
    // The base address ends in /v1, and the tests register the path /v1/chat/completions, so the
    // code under test has to add the rest.
    settings::field::post_process_providers(*settings).push_back(
        {.id = "fake", .label = "Fake", .base_url = server.base_url() + "/v1"});
    // "far" has an address outside this machine and, further down, a model of its own, so a
    // refusal under local privacy mode cannot come from a missing model.
    settings::field::post_process_providers(*settings).push_back(
        {.id = "far", .label = "Far", .base_url = "https://api.example.com/v1"});
    settings::field::translation_provider_id(*settings) = "fake";
    settings::field::translation_model_ids(*settings)["fake"] = "translator";
    settings::field::translation_model_ids(*settings)["far"] = "translator";
    settings::field::translation_target_language(*settings) = "fr";
    settings::field::translation_output_mode(*settings) = TranslationOutputMode::Translated;
    return settings;
}

TEST(Translation, NormalizesLanguageCodes) {
    // Codes are trimmed, and a blank one or an exact "auto" means that no language is known.
    // "Auto" is not that word and is just lower-cased. "zh-Hans" keeps its capital, while
    // "ZH-HANS" becomes "zh-hans".
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {"  ", std::nullopt},
        {"auto", std::nullopt},
        {"Auto", "auto"},
        {" zh-Hans ", "zh-Hans"},
        {"ZH-HANS", "zh-hans"},
        {"DE", "de"},
    };
    for (const auto& [code, normalized] : cases) {
        EXPECT_EQ(normalize_language_code(code), normalized) << code.value_or("<none>");
    }
}

// English from the speech engine is taken as already translated, so the text comes back as given
// and no request is made. Forcing overrides both that shortcut and source mode. Bilingual output
// puts the translation first, then a blank line and the source, which is why the English row reads
// "Hallo" twice.
TEST(Translation, RouteTable) {
    struct Case {
        std::string name;
        std::optional<std::string> source;
        std::string target;
        TranslationOutputMode mode;
        TranslationRoutePreference preference;
        bool forced;
        std::string provider_id;
        // Expected:
        std::string text;
        TranslationRoute route;
        std::size_t requests;
        // An empty error means that the row expects success; otherwise the text and route of the
        // row are not compared.
        std::string error;
    };
    using enum TranslationOutputMode;
    using Pref = TranslationRoutePreference;
    const std::vector<Case> cases = {
        {"same language", "de", "de", Translated, Pref::Auto, false, "fake", "Hallo",
         TranslationRoute::None, 0, ""},
        {"auto source", "auto", "fr", Translated, Pref::Auto, false, "fake", "Bonjour",
         TranslationRoute::LocalAi, 1, ""},
        {"speech engine english", "de", "en", Translated, Pref::Auto, false, "fake", "Hallo",
         TranslationRoute::WhisperEnglish, 0, ""},
        {"english forced", "de", "en", Translated, Pref::Auto, true, "fake", "Bonjour",
         TranslationRoute::LocalAi, 1, ""},
        {"source mode dictation", "de", "fr", Source, Pref::Auto, false, "fake", "Hallo",
         TranslationRoute::None, 0, ""},
        {"source mode forced", "de", "fr", Source, Pref::Auto, true, "fake", "Bonjour",
         TranslationRoute::LocalAi, 1, ""},
        {"bilingual english", "de", "en", Bilingual, Pref::WhisperEnglish, false, "fake",
         "Hallo\n\nHallo", TranslationRoute::WhisperEnglish, 0, ""},
        {"bilingual", "de", "fr", Bilingual, Pref::Auto, false, "fake", "Bonjour\n\nHallo",
         TranslationRoute::LocalAi, 1, ""},
        {"remote", "de", "fr", Translated, Pref::Auto, false, "far", "", TranslationRoute::None, 0,
         "Local privacy mode is enabled. Select a local translation provider."},
        {"no provider", "de", "fr", Translated, Pref::Auto, false, "", "", TranslationRoute::None,
         0, "No translation provider is configured."},
        {"offline packs", "de", "fr", Translated, Pref::OfflinePack, false, "fake", "",
         TranslationRoute::None, 0,
         "Offline translation packs are not installed yet for this language pair."},
        {"platform model", "de", "fr", Translated, Pref::LocalAi, false, "apple_intelligence", "",
         TranslationRoute::None, 0,
         "Apple Intelligence is not available on this system: it runs only on Apple silicon Macs."},
    };
    for (const auto& c : cases) {
        // Each row gets its own server, so the request count belongs to that row alone.
        FakeHttpServer server;
        // The spaces around the answer are deliberate: the expected text is the trimmed "Bonjour".
        server.on("POST", "/v1/chat/completions",
                  ScriptedResponse{.body = answer_body(" Bonjour\n")});
        auto settings = translation_settings(server);
        settings::field::translation_target_language(*settings) = c.target;
        settings::field::translation_output_mode(*settings) = c.mode;
        settings::field::translation_route_preference(*settings) = c.preference;
        settings::field::translation_provider_id(*settings) = c.provider_id;
        // The platform model gets a model name too, so its row fails for being unavailable and not
        // for lacking a model.
        settings::field::translation_model_ids(*settings)["apple_intelligence"] =
            "Apple Intelligence";
        // Privacy mode is on for every row. "fake" still works because its server is on this
        // machine, while "far" is refused.
        settings::field::local_privacy_mode(*settings) = true;
        const auto outcome = translate_text(c.source, "Hallo", *settings, {}, c.forced);
        // Checked before the error branch, so the refused rows also prove that no text was sent.
        EXPECT_EQ(server.requests().size(), c.requests) << c.name;
        if (!c.error.empty()) {
            ASSERT_FALSE(outcome) << c.name;
            EXPECT_EQ(outcome.error(), c.error) << c.name;
            continue;
        }
        // The streamed error() is evaluated just when the assertion fails, so it is not called on
        // an outcome that holds a value.
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error();
        EXPECT_EQ(outcome->text, c.text) << c.name;
        EXPECT_EQ(outcome->route, c.route) << c.name;
        EXPECT_EQ(outcome->forced, c.forced) << c.name;
        // An "auto" source is reported as no language, not as the word itself.
        EXPECT_EQ(outcome->source_language, normalize_language_code(c.source)) << c.name;
        if (c.route == TranslationRoute::LocalAi) {
            EXPECT_EQ(outcome->translated_text, "Bonjour") << c.name;
            EXPECT_EQ(outcome->provider_id, "fake") << c.name;
            EXPECT_EQ(outcome->model_id, "translator") << c.name;
        }
        if (c.route == TranslationRoute::None) {
            EXPECT_EQ(outcome->target_language, std::nullopt) << c.name;
        }
    }
}

TEST(Translation, SendsThePromptAndTheKey) {
    test::TempHome home;
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions", ScriptedResponse{.body = answer_body("Salut")});
    secrets::MemorySecretStore store;
    // The key is stored under the provider's id, which must equal the selected provider for the
    // header below to carry it.
    ASSERT_TRUE(core::set_post_process_api_key(store, "fake", "sk-t"));
    const auto outcome =
        translate_text("de", "Hallo", *translation_settings(server), {.secrets = &store}, false);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->text, "Salut");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.header("authorization"), "Bearer sk-t");
    const auto body = nlohmann::json::parse(request.body);
    // The instructions go in the first message and the dictated text stays alone in the second.
    EXPECT_EQ(body["messages"][0]["content"], translation_system_prompt("fr"));
    EXPECT_EQ(body["messages"][1]["content"], "Hallo");
    // The 81 characters are 42 for the first line with its line break, 31 up to the language and 8
    // for "zh-Hans."; the rest of the prompt is not compared here.
    EXPECT_EQ(translation_system_prompt("zh-Hans").substr(0, 81),
              "You are a translation engine for Wim Dax.\nTranslate the user's text into "
              "zh-Hans.");
}

TEST(Translation, EmptyAnswersAndMissingModels) {
    test::LogCapture logs;
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions", ScriptedResponse{.body = answer_body(" \n\t")});
    auto settings = translation_settings(server);
    const auto outcome = translate_text("de", "Hallo", *settings, {}, false);
    ASSERT_TRUE(outcome) << outcome.error();
    // An answer of nothing but whitespace counts as success with the source text. Comparing the
    // whole struct also requires the members not named here to keep their defaults, so no provider
    // or model is reported.
    EXPECT_EQ(*outcome, (TranslationOutcome{
                            .source_text = "Hallo", .text = "Hallo", .source_language = "de"}));
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Translation provider returned empty output; using source text"),
              1u);

    // A model name of spaces counts as none. The request count below stays at 1, so this call
    // fails before sending anything.
    settings::field::translation_model_ids(*settings)["fake"] = "   ";
    EXPECT_EQ(translate_text("de", "Hallo", *settings, {}, false).error(),
              "No translation model configured for provider 'fake'.");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Translation, LongTranslationIsNotCutShort) {
    FakeHttpServer server;
    // The server echoes the user text but cuts it at four characters per allowed token, so a
    // max_tokens that is too small shows up as a shortened result.
    server.on("POST", "/v1/chat/completions", [](const test::ReceivedRequest& request) {
        const auto body = nlohmann::json::parse(request.body);
        const std::string text = body["messages"].back()["content"];
        return ScriptedResponse{
            .body = answer_body(text.substr(0, body["max_tokens"].get<std::size_t>() * 4))};
    });
    std::string dictation;
    // 300 words of four characters and 299 spaces make 1499 characters, so the echo is complete
    // from 375 tokens upwards.
    for (int word = 0; word < 300; ++word) {
        dictation += (word ? " " : "") + std::string("mot") + std::to_string(word % 10);
    }
    const auto outcome = translate_text("de", dictation, *translation_settings(server), {}, false);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->text, dictation);
}

TEST(Translation, SetTranslationProvider) {
    test::TempHome home;
    // The service is given a pointer to the recorder, so the recorder is declared first and
    // destroyed after it.
    test::EventRecorder events;
    settings::SettingsService service({.store_path = settings::default_settings_store_path,
                                       .secrets = std::make_shared<secrets::MemorySecretStore>(),
                                       .events = &events});
    FakeHttpServer server;
    auto settings = translation_settings(server);
    settings::field::local_privacy_mode(*settings) = true;
    settings::write_copy(service, settings);

    EXPECT_EQ(set_translation_provider(service, "nope").error(), "Provider 'nope' not found");
    EXPECT_EQ(set_translation_provider(service, "far").error(),
              "Local privacy mode is enabled. Select a local translation provider.");
    // Neither refusal may change the stored choice.
    EXPECT_EQ(settings::field::translation_provider_id(service), "fake");
    // Choosing the platform model succeeds under privacy mode, although the route table shows that
    // translating with it can fail; availability is not a condition for selecting it.
    ASSERT_TRUE(set_translation_provider(service, "apple_intelligence"));
    EXPECT_EQ(settings::field::translation_provider_id(service), "apple_intelligence");
}

}  // namespace
}  // namespace wim_dax::text_rules
