// The voices the local speech runtime offers for the provider and model in force.
#include "tts/speech/available_voices.h"

#include <gtest/gtest.h>

#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "tts/speech/speech_fixture.h"

namespace wim_dax::tts {
namespace {

using test::ScriptedResponse;

// A speech runtime on 127.0.0.1 behind the sidecar the manager starts. Not a fixture: the suite
// RuntimeVoiceInventory has cases without one in the runtime servers' files of the same program.
struct Inventory {
    // Points the runtime's address at the fake server and installs the recording sidecar, both
    // before any manager is made. The address carries the speech path /api/v1/audio/speech, while
    // the tests expect the voice request at the server's root.
    Inventory() {
        harness.home.set_env("WIM_DAX_TTS_SIDECAR_URL",
                             runtime.base_url() + "/api/v1/audio/speech");
        harness.app->sidecar = sidecar;
    }

    void use_provider(const std::string& provider, std::optional<std::string> model = {}) {
        harness.settings->update_settings([&](settings::AppSettings& s) {
            // Presets, the active preset id and stored voices are all cleared, so only the given
            // provider and model decide what is asked. Without a model argument the selected model
            // is empty.
            settings::field::tts_voice_presets(s).clear();
            settings::field::tts_active_preset_id(s).reset();
            settings::field::selected_tts_provider_id(s) = provider;
            settings::field::selected_tts_model_id(s) = model;
            settings::field::selected_tts_voice_id(s).reset();
            settings::field::tts_default_voice_id(s).reset();
        });
    }
    // Every call makes a new manager, so no answer can come from a list that an earlier call left
    // behind.
    std::expected<std::vector<VoiceInfo>, std::string> voices() {
        return available_tts_voices(*harness.manager());
    }

    test::SpeechHarness harness;
    test::FakeHttpServer runtime;
    // Declared before the sidecar, whose initialiser takes it; members are initialised in the
    // order of their declaration.
    std::vector<std::string> steps;
    std::shared_ptr<test::RecordingSidecar> sidecar =
        std::make_shared<test::RecordingSidecar>(steps);
};

// For local_sidecar_api the result is an empty list, with no start of a server recorded.
TEST(RuntimeVoiceInventory, OnlyTheRuntimesOwnProvidersAskIt) {
    Inventory inv;
    inv.use_provider("local_sidecar_api");
    // Replaces the fake server's address with one the test does not serve, so a request sent there
    // would not find the fixture's runtime.
    inv.harness.home.set_env("WIM_DAX_TTS_SIDECAR_URL", "http://127.0.0.1:1/v1/audio/speech");
    EXPECT_EQ(inv.voices(), std::vector<VoiceInfo>{});
    EXPECT_TRUE(inv.steps.empty());
}

// Covers the whole path: start the runtime, send one request, turn the JSON into voices. The order
// of the entries is kept, and a voice that is not installed stays in the list.
TEST(RuntimeVoiceInventory, TheRuntimeIsStartedThenAskedAtTheRootOfItsAddress) {
    Inventory inv;
    // The answer holds an unknown field, which must be ignored, and a null locale, which must
    // become an empty optional. The engine is not in the JSON, yet each voice must come out as
    // Sidecar.
    inv.runtime.on("GET", "/listen/voices",
                   {{.body = R"([{"id":"zf","label":"Zed","locale":"en-GB","installed":true,
                              "available":true,"extra":{"k":1}},
                             {"id":"af","label":"Af","locale":null,"installed":false,
                              "available":false}])"}});
    inv.use_provider("kokoro");
    const auto listed = inv.voices();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<VoiceInfo>{
                           {"zf", "Zed", "en-GB", TtsEngineKind::Sidecar, true, true},
                           {"af", "Af", std::nullopt, TtsEngineKind::Sidecar, false, false}}));
    EXPECT_EQ(inv.steps, std::vector<std::string>{"speech runtime"});
    const auto asked = inv.runtime.requests("GET", "/listen/voices");
    ASSERT_EQ(asked.size(), 1u);
    // With no model selected, model_id is still sent, as an empty string, rather than left out.
    EXPECT_EQ(asked[0].query, (std::multimap<std::string, std::string>{{"model_id", ""},
                                                                       {"provider_id", "kokoro"}}));
}

// A 404 counts as a runtime without the route and gives an empty list plus a log line. Other bad
// answers, such as a 500, a redirect or an entry lacking a required field, are errors.
TEST(RuntimeVoiceInventory, AnswersOfTheRuntime) {
    Inventory inv;
    const struct {
        std::string name;
        ScriptedResponse answer;
        std::string error_start;  // empty: an empty list
    } cases[] = {
        {"an empty list", {.body = "[]"}, ""},
        {"no route", {.status = 404, .body = "Not Found"}, ""},
        {"a server error",
         {.status = 500, .body = "boom"},
         "Failed to fetch runtime voices: status 500"},
        {"an entry without installed",
         {.body = R"([{"id":"a","label":"A","available":true}])"},
         "Failed to decode runtime voice inventory: "},
        {"a redirect",
         {.status = 302, .body = "", .headers = {{"Location", "/moved"}}},
         "Failed to fetch runtime voice inventory: the runtime answered with redirect status "
         "302, which was not followed."},
    };
    // The target of the redirect would give a valid voice list, so a client that followed it would
    // return a voice instead of the expected error.
    inv.runtime.on("GET", "/moved", {{.body = R"([{"id":"x","label":"X","installed":true,
                                               "available":true}])"}});
    inv.use_provider("xtts", "xtts-v2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts its own answer on the route before it asks.
        inv.runtime.on("GET", "/listen/voices", {c.answer});
        test::LogCapture log;
        const auto listed = inv.voices();
        if (c.error_start.empty()) {
            EXPECT_EQ(listed, std::vector<VoiceInfo>{});
        } else {
            ASSERT_FALSE(listed);
            // Only the start is compared, because the decoding error goes on with details after
            // its prefix.
            EXPECT_TRUE(listed.error().starts_with(c.error_start)) << listed.error();
        }
        if (c.answer.status == 404) {
            EXPECT_TRUE(
                log.contains("Speech runtime does not expose /listen/voices yet for provider "
                             "'xtts' model 'xtts-v2'; returning an empty voice inventory."));
        }
    }
    EXPECT_TRUE(inv.runtime.requests("GET", "/moved").empty());
}

// Lists voices for settings that are not stored, as for a choice not yet saved. No answer is
// scripted for the voice route, and each provider must still give an empty list.
TEST(RuntimeVoiceInventory, ASelectionOfARuntimeWithoutTheVoiceRouteListsNone) {
    Inventory inv;
    // The stored settings keep the system voices; only the copy a selection lists names the
    // runtime's provider.
    inv.use_provider("system_builtin");
    for (const auto* provider : {"xtts", "kokoro", "openvoice", "chatterbox", "supertonic"}) {
        SCOPED_TRACE(provider);
        // The provider and model are changed in this copy alone; the last check of the test
        // confirms that the stored provider is untouched.
        auto selection = settings::read_copy(*inv.harness.settings);
        settings::field::selected_tts_provider_id(*selection) = provider;
        settings::field::selected_tts_model_id(*selection).reset();
        // All providers share one server, so the requests are counted before each call, which must
        // then add exactly one.
        const auto asked = inv.runtime.requests("GET", "/listen/voices").size();
        EXPECT_EQ(tts_voices_for_settings(*inv.harness.manager(), *selection),
                  std::vector<VoiceInfo>{});
        EXPECT_EQ(inv.runtime.requests("GET", "/listen/voices").size(), asked + 1);
    }
    EXPECT_EQ(settings::field::selected_tts_provider_id(*inv.harness.settings), "system_builtin");
}

// The start comes before the request, so when it fails the sidecar's message is returned unchanged
// and the server sees no request.
TEST(RuntimeVoiceInventory, AFailedStartIsTheResultAndNothingIsAsked) {
    Inventory inv;
    // The fixture and the harness's app share this sidecar object, so the failure set here also
    // applies to the managers made later.
    inv.sidecar->failure = "Speech runtime is not installed.";
    inv.use_provider("kokoro");
    EXPECT_EQ(inv.voices().error(), "Speech runtime is not installed.");
    EXPECT_TRUE(inv.runtime.requests("GET", "/listen/voices").empty());
}

}  // namespace
}  // namespace wim_dax::tts
