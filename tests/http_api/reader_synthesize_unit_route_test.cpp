// POST /v1/reader/synthesize-unit over a real server, with the Reader's own unit synthesis and
// audio cache over a fake speech engine.
#include "http_api/reader_synthesize_unit_route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reader_audio_route_fixture.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// Speaks single units through the server and checks what is rendered, reused and refused.
// unit_body builds a small accepted body, the tests alter copies of it, and synthesize posts them
// to the server that the ReaderAudioApi base has started. The harness's cache and renderer live as
// long as one test, so later requests in a test build on earlier ones, and the render count tells
// a cache hit from new speech.
struct ReaderSynthesizeUnitRoute : ::testing::Test, test::ReaderAudioApi {
    test::Reply synthesize(Json body) {
        return api.call("POST", "/v1/reader/synthesize-unit", body.dump());
    }
    static Json unit_body(std::string text) {
        return Json{{"document_id", "3F2A"}, {"unit", {{"id", "s0-p0-c0"}, {"text", text}}}};
    }
};

TEST_F(ReaderSynthesizeUnitRoute, AUnitIsSpokenIntoTheCacheAndReusedWithEveryKeyInOrder) {
    const auto first = synthesize(unit_body("Hello there."));
    ASSERT_EQ(first.status, 200) << first.body;
    const auto rendered = Json::parse(first.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : rendered.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"path", "duration_ms", "words", "cache_hit", "aligned"}));
    // The closing slash keeps a folder whose name merely begins with the same id from matching.
    EXPECT_TRUE(rendered["path"].get<std::string>().starts_with(
        harness.audio_cache_dir("3F2A").string() + "/"))
        << first.body;
    // \"Hello there.\" has 12 characters: 12 * 240 = 2880 samples, or 120 ms at 24 kHz.
    EXPECT_EQ(rendered["duration_ms"], 12 * test::kSamplesPerCharacter * 1000 / 24000);
    EXPECT_EQ(rendered["cache_hit"], false);
    ASSERT_EQ(rendered["words"].size(), 2u) << first.body;
    EXPECT_EQ(rendered["words"][0]["text"], "Hello");
    EXPECT_EQ(rendered["words"][0]["start_ms"], 0);
    EXPECT_EQ(rendered["words"][1]["end_ms"], rendered["duration_ms"]);
    EXPECT_EQ(harness.renderer->renders().at(0).thread_name, "tts-command-reader-cache-synth");

    // Same text and id as before, with the optional fields sent as null, so it has to find the
    // first recording.
    auto with_null_rate = unit_body("Hello there.");
    with_null_rate["playback_rate"] = nullptr;
    with_null_rate["language"] = nullptr;
    const auto again = synthesize(with_null_rate);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(Json::parse(again.body)["cache_hit"], true) << "a null rate is no rate";
    EXPECT_EQ(harness.renderer->count(), 1u);

    auto fast = unit_body("Hello there.");
    // The rate of 5 is held to 2.0 before it reaches the renderer, and the changed rate makes a
    // new recording instead of reusing the old one.
    fast["playback_rate"] = 5;
    ASSERT_EQ(synthesize(fast).status, 200);
    ASSERT_EQ(harness.renderer->count(), 2u);
    EXPECT_EQ(harness.renderer->renders().at(1).request.preset->tuning.tempo_rate, 2.0f);

    ASSERT_EQ(synthesize(unit_body(std::string(8000, 'a'))).status, 200) << "at the limit";
}

TEST_F(ReaderSynthesizeUnitRoute, RefusalsOfTheBodyAndOfTheReadersChecks) {
    auto too_fast = unit_body("Hello.");
    too_fast["playback_rate"] = 1e39;
    auto long_id = unit_body("Hello.");
    // The letter a is a valid hexadecimal digit, so only the length of 33 is wrong.
    long_id["document_id"] = std::string(33, 'a');
    auto slash_id = unit_body("Hello.");
    slash_id["document_id"] = "ab/cd";
    // Column 39 in the first row is the brace that closes the unit, where the absent text is
    // noticed. The row of 8001 characters is the counterpart of the 8000 accepted in the test
    // above.
    const test::PostCase cases[] = {
        {"a unit without text", R"({"document_id":"3F2A","unit":{"id":"u"}})", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `text` at line "
         "1 column 39"},
        {"no token", unit_body("Hello.").dump(), false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"a rate past the float range", too_fast.dump(), true, 500,
         R"({"error":"Reader playback speed must be a finite number."})"},
        {"8001 characters", unit_body(std::string(8001, 'a')).dump(), true, 500,
         R"({"error":"A reading part is too long to synthesize (8001 characters); the limit is 8000."})"},
        {"33 hexadecimal digits", long_id.dump(), true, 500,
         R"({"error":"Invalid Reader document id."})"},
        {"a slash in the id", slash_id.dump(), true, 500,
         R"({"error":"Invalid Reader document id."})"},
        {"a blank text", unit_body(" \n ").dump(), true, 500,
         R"({"error":"There is no readable text for this Reader part."})"},
    };
    test::expect_post_replies(api, "/v1/reader/synthesize-unit", cases);
    // The checks all come before synthesis, so nothing may have been rendered.
    EXPECT_EQ(harness.renderer->count(), 0u);

    // Serves again with a route state that has no audio source. The body is a valid one, so the
    // 503 comes from the absent service.
    api.serve_with(RouteState(api.loopback, {}));
    const auto missing = synthesize(unit_body("Hello."));
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, R"({"error":"Reader audio is unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
