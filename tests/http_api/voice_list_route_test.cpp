// GET /v1/voices over a real server, with a speech manager that answers set voices.
#include "http_api/routes/voice_list_route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "platform/tasks/task_runtime.h"
#include "recording_speech.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;
using tts::TtsEngineKind;

// The server gets a speech manager and a task runtime but no settings, which the listing does
// without. The fixture keeps its own pointer to `speech`, so a test sets the answer by assigning
// `voices` between requests, with no need to serve again.
struct VoicesRoute : ::testing::Test {
    VoicesRoute() { serve(); }
    // Calling this again replaces the running setup. With false the route state holds a null
    // manager, which is how a test reaches the 503.
    void serve(bool with_speech = true) {
        api.serve_with(RouteState(api.loopback, {}, {},
                                  {.speech = with_speech ? speech : nullptr, .runtime = runtime}));
    }

    std::shared_ptr<test::RecordingSpeech> speech = std::make_shared<test::RecordingSpeech>();
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    test::ApiTestServer api;
};

TEST_F(VoicesRoute, EveryVoiceInTheEnginesOrderWithItsSixKeys) {
    // The engine names are spelled out here and not taken from the code under test, so a changed
    // name fails the test instead of changing both sides.
    const struct {
        TtsEngineKind engine;
        const char* name;
    } engines[] = {
        {TtsEngineKind::System, "system"},
        {TtsEngineKind::SherpaOnnx, "sherpa_onnx"},
        {TtsEngineKind::Sidecar, "sidecar"},
        {TtsEngineKind::MlxNative, "mlx_native"},
        {TtsEngineKind::Qwen3Native, "qwen3_native"},
        {TtsEngineKind::LfmAudioGguf, "lfm_audio_gguf"},
        {TtsEngineKind::VibeVoice, "vibe_voice"},
    };
    std::vector<tts::VoiceInfo> voices;
    Json expected = Json::array();
    for (std::size_t i = 0; i < std::size(engines); ++i) {
        // Every other voice has no locale, and the flags differ, so none is written by default.
        const bool odd = i % 2 == 1;
        // The ids count down while the list goes up, from "voice-7" to "voice-1", so a reply
        // sorted by id would not match.
        const std::string id = "voice-" + std::to_string(std::size(engines) - i);
        voices.push_back({.id = id,
                          .label = "Voice " + std::to_string(i),
                          .locale = odd ? std::nullopt : std::optional<std::string>("en-GB"),
                          .engine = engines[i].engine,
                          .installed = odd,
                          .available = !odd});
        // `ordered_json` keeps the order of insertion, so comparing the dumped text below also
        // fixes the order of the keys.
        expected.push_back(Json{{"id", id},
                                {"label", "Voice " + std::to_string(i)},
                                {"locale", odd ? Json(nullptr) : Json("en-GB")},
                                {"engine", engines[i].name},
                                {"installed", odd},
                                {"available", !odd}});
    }
    speech->voices = voices;
    const auto reply = api.call("GET", "/v1/voices");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.body, expected.dump()) << "compact, keys in order, locale written as null";

    // An empty list is a success and is written as an empty array. The query string does not keep
    // the request from reaching the route.
    speech->voices = std::vector<tts::VoiceInfo>{};
    const auto empty = api.call("GET", "/v1/voices?engine=system");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "[]");
}

// The first request has two reasons to be refused, no token and no manager, and the 401 shows
// which is checked first.
TEST_F(VoicesRoute, RefusalsInTheOrderOfTheSteps) {
    serve(false);
    const auto without_token = test::send("GET", api.url("/v1/voices"));
    EXPECT_EQ(without_token.status, 401) << "the token before the manager lookup";
    EXPECT_EQ(without_token.body, R"({"error":"missing or invalid x-wim-dax-api-token"})");
    const auto no_manager = api.call("GET", "/v1/voices");
    EXPECT_EQ(no_manager.status, 503);
    EXPECT_EQ(no_manager.body, R"({"error":"TTS manager is unavailable."})");

    serve();
    // Two kinds of failure end in a 500: an error returned by the manager passes its text through
    // unchanged, while an exception thrown in the listing, set up further down, is caught and
    // reported with the "task join" prefix.
    speech->voices = std::unexpected(std::string("The speech runtime did not answer."));
    const auto failed = api.call("GET", "/v1/voices");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, R"({"error":"The speech runtime did not answer."})");

    speech->listing_throws = true;
    const auto thrown = api.call("GET", "/v1/voices");
    EXPECT_EQ(thrown.status, 500);
    EXPECT_EQ(thrown.body, R"({"error":"task join: task panicked: voice source broke"})");
}

}  // namespace
}  // namespace wim_dax::http_api
