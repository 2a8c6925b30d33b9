// POST /v1/speak and /v1/tts/synthesize over a real server, with a speech manager that records
// each request and can hold it.
#include "http_api/routes/speak_routes.h"

#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "platform/tasks/task_runtime.h"
#include "recording_speech.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// Serves the speech routes with a recording manager. The test keeps its own pointer to that
// manager, so it can set answers before a request and read the recorded calls afterwards.
struct SpeechRoutes : ::testing::Test {
    SpeechRoutes() { serve(); }
    // The constructor serves with the manager in place; calling this again with false replaces the
    // route state by one whose speech pointer is null.
    void serve(bool with_speech = true) {
        api.serve_with(RouteState(api.loopback, {}, {},
                                  {.speech = with_speech ? speech : nullptr, .runtime = runtime}));
    }

    std::shared_ptr<test::RecordingSpeech> speech = std::make_shared<test::RecordingSpeech>();
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    test::ApiTestServer api;
};

// Counts repetitions, not bytes: 20,000 times "é" gives a string of 40,000 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(SpeechRoutes, SpeakHandsTheManagerTheTrimmedTextAndTheRequestAsSent) {
    // The array form lists the fields by position: text, locale, preferred voice, preset,
    // remember. Its null therefore stands for the preferred voice, which is checked after the
    // loop.
    const struct {
        const char* name;
        Json body;
        bool remember;
    } cases[] = {
        {"all fields",
         Json{{"text", "  Hello there \n"},
              {"locale", "de-DE"},
              {"preferred_voice_id", "gmw/de"},
              {"preset_id", "no-such-preset"},
              {"remember_last_output", true}},
         true},
        {"remember null", Json{{"text", "Hello there"}, {"remember_last_output", nullptr}}, false},
        {"remember false", Json{{"text", "Hello there"}, {"remember_last_output", false}}, false},
        {"array form", Json::array({"Hello there", "de-DE", nullptr, "p1", true}), true},
    };
    for (const auto& c : cases) {
        // The manager's record grows through all cases, so each one compares with the count before
        // it to prove that its request caused exactly one call.
        const auto before = speech->calls().size();
        const auto reply = api.call("POST", "/v1/speak", c.body.dump());
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.body, R"({"status":"ok"})") << c.name;
        const auto calls = speech->calls();
        ASSERT_EQ(calls.size(), before + 1) << c.name;
        // Refers into the local copy above, which has to stay in scope while it is used.
        const auto& sent = calls.back();
        EXPECT_EQ(sent.worker, "http-api-speak") << c.name;
        EXPECT_EQ(sent.request.text, "Hello there") << c.name;
        EXPECT_EQ(sent.request.trigger, "local_api") << c.name;
        EXPECT_EQ(sent.request.remember_last_output, c.remember) << c.name;
        EXPECT_FALSE(sent.request.preset) << c.name << ": speak takes no inline preset";
    }
    // Each case added one call, so the index here is the index of the case: 0 is "all fields", 1
    // is "remember null", 3 is "array form".
    const auto calls = speech->calls();
    EXPECT_EQ(calls[0].request.locale, "de-DE");
    EXPECT_EQ(calls[0].request.preferred_voice_id, "gmw/de");
    EXPECT_EQ(calls[0].request.preset_id, "no-such-preset") << "passed on; the core falls back";
    // Fields left out of the body arrive as empty optionals, and so does an explicit null, as the
    // preferred voice of call 3 shows.
    EXPECT_FALSE(calls[1].request.locale);
    EXPECT_FALSE(calls[1].request.preset_id);
    EXPECT_EQ(calls[3].request.locale, "de-DE");
    EXPECT_FALSE(calls[3].request.preferred_voice_id);
    EXPECT_EQ(calls[3].request.preset_id, "p1");
}

TEST_F(SpeechRoutes, BothRoutesCountCharactersOfTheTrimmedText) {
    speech->render_answer = std::vector<std::filesystem::path>{"/tmp/one.wav"};
    // "é" is two bytes: the limit counts characters.
    const std::string longest = repeated("é", 20'000);
    for (const std::string path : {"/v1/speak", "/v1/tts/synthesize"}) {
        const std::string ok = path == "/v1/speak"
                                   ? R"({"status":"ok"})"
                                   : R"({"status":"ok","output_paths":["/tmp/one.wav"]})";
        // Each case gives a name, a body, whether the token is sent, the status and the reply. The
        // padded text has 3 + 20,000 + 2 = 20,005 characters and still passes, because the limit
        // applies after trimming; one more "é" gives 20,001 and a 413. In the 422 case, column 15
        // is the closing brace of the 15-byte body, where the parser learns that text is missing.
        // The last case would be a 400 for its blank text, but the token is checked first.
        const test::PostCase cases[] = {
            {"20,000 two-byte characters", Json{{"text", longest}}.dump(), true, 200, ok},
            {"20,000 with blanks around", Json{{"text", " \n " + longest + "\t "}}.dump(), true,
             200, ok},
            {"20,001", Json{{"text", longest + "é"}}.dump(), true, 413,
             Json{{"error", "Text is too large for " + path + "."}}.dump()},
            {"blanks and line breaks", R"({"text":"  \n\r\n\t "})", true, 400,
             R"({"error":"Text is required."})"},
            {"no text", R"({"locale":"en"})", true, 422,
             "Failed to deserialize the JSON body into the target type: missing field `text` at "
             "line 1 column 15"},
            {"blank text, no token", R"({"text":"  "})", false, 401,
             R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        };
        SCOPED_TRACE(path);
        test::expect_post_replies(api, path, cases);
    }
    // Two of the six cases are accepted on each route, so speak leaves two calls and synthesize
    // two renders. The second of each was sent padded and must equal the bare text.
    const auto calls = speech->calls();
    ASSERT_EQ(calls.size(), 2u) << "only the accepted texts reach the manager";
    EXPECT_EQ(calls[0].request.text, longest);
    EXPECT_EQ(calls[1].request.text, longest);
    const auto renders = speech->renders();
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[1].request.text, longest);
}

TEST_F(SpeechRoutes, TheManagersFailureAndAMissingManager) {
    // An error from the manager becomes a 500 that carries its message unchanged. The two routes
    // use separate answers, so each is set for its own request.
    speech->speak_answer =
        std::unexpected(std::string("Stop recording before playing speech output."));
    const auto failed = api.call("POST", "/v1/speak", R"({"text":"Hi"})");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, R"({"error":"Stop recording before playing speech output."})");

    speech->render_answer =
        std::unexpected(std::string("No verified Speech runtime is configured."));
    const auto unrendered = api.call("POST", "/v1/tts/synthesize", R"({"text":"Hi"})");
    EXPECT_EQ(unrendered.status, 500);
    EXPECT_EQ(unrendered.body, R"({"error":"No verified Speech runtime is configured."})");

    // From here on the server has no manager, which is a 503 and not the 500 of a manager that
    // failed.
    serve(false);
    for (const char* path : {"/v1/speak", "/v1/tts/synthesize"}) {
        const auto missing = api.call("POST", path, R"({"text":"Hi"})");
        EXPECT_EQ(missing.status, 503) << path;
        EXPECT_EQ(missing.body, R"({"error":"TTS manager is unavailable."})") << path;
    }
}

TEST_F(SpeechRoutes, SpeakAnswersOnlyWhenTheSpeakingIsOverAndVoicesAnswerMeanwhile) {
    speech->voices = std::vector<tts::VoiceInfo>{{.id = "en", .label = "English"}};
    // Must come before the request is sent, or the speak could finish before the voices are asked
    // for.
    speech->hold();
    auto spoken = std::async(std::launch::async,
                             [&] { return api.call("POST", "/v1/speak", R"({"text":"Long"})"); });
    // Waits until the speak is inside the manager; only then does a voices reply prove that a held
    // speak does not block the other route.
    ASSERT_TRUE(speech->wait_for_calls(1));
    const auto voices = api.call("GET", "/v1/voices");
    EXPECT_EQ(voices.status, 200);
    // Only id and label were set above; the other members show their defaults, and the missing
    // locale is written as null instead of being left out.
    EXPECT_EQ(
        voices.body,
        R"([{"id":"en","label":"English","locale":null,"engine":"system","installed":false,"available":false}])");
    EXPECT_EQ(spoken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the speak request is still held";
    // Has to precede get(), which would otherwise wait for a request that is still held.
    speech->release();
    const auto reply = spoken.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
}

TEST_F(SpeechRoutes, SynthesizeRendersOnItsOwnThreadAndAnswersThePathsInOrder) {
    // The names are out of alphabetical order to show that nothing sorts them. The byte 0xff is
    // not valid UTF-8 and cannot stand in JSON text, so the reply carries the replacement
    // character U+FFFD, the bytes EF BF BD, in its place.
    speech->render_answer =
        std::vector<std::filesystem::path>{"/data/tts-cache/b.wav", "/data/tts-cache/a\xff.wav"};
    const auto reply = api.call("POST", "/v1/tts/synthesize",
                                Json{{"text", "\t Read this. "},
                                     {"locale", "en-GB"},
                                     {"preferred_voice_id", "gmw/en"},
                                     {"preset_id", "saved-1"}}
                                    .dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.body,
              "{\"status\":\"ok\",\"output_paths\":[\"/data/tts-cache/b.wav\",\"/data/tts-cache/"
              "a\xEF\xBF\xBD.wav\"]}");
    const auto renders = speech->renders();
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].request.text, "Read this.");
    EXPECT_EQ(renders[0].request.locale, "en-GB");
    // The body's preferred_voice_id reaches a render as voice_id, while a speak request keeps the
    // longer name.
    EXPECT_EQ(renders[0].request.voice_id, "gmw/en");
    EXPECT_EQ(renders[0].request.preset_id, "saved-1");
    EXPECT_EQ(renders[0].request.trigger, "local_api_tts_synthesize");
    EXPECT_FALSE(renders[0].request.preset);
    EXPECT_FALSE(renders[0].cancel_set);
    // Linux keeps at most 15 characters of a thread name, which is the length of this one.
    EXPECT_EQ(renders[0].thread_name, "http-api-tts-sy") << "the name as the system keeps it";
    // At least 64 MiB, or 67,108,864 bytes.
    EXPECT_GE(renders[0].stack_bytes, 64u * 1024 * 1024);
}

TEST_F(SpeechRoutes, AnInlinePresetIsBuiltForTheOneRenderAndRefusedWhenIncomplete) {
    speech->render_answer = std::vector<std::filesystem::path>{"/tmp/x.wav"};
    // An empty tuning object is accepted by the parser, so the first two cases fail only for their
    // blank provider or model.
    const Json tuning = Json::object();
    // The blank fields parse and are refused afterwards with a 400; a missing tuning already fails
    // the parse with a 422. Column 68 is the brace that closes inline_preset, one before the end
    // of the body, because the error arises in the inner object.
    const test::PostCase cases[] = {
        {"blank provider",
         Json{{"text", "Hi"},
              {"inline_preset", {{"provider_id", "  "}, {"model_id", "m"}, {"tuning", tuning}}}}
             .dump(),
         true, 400, R"({"error":"A TTS provider is required for voice presets."})"},
        {"blank model",
         Json{{"text", "Hi"},
              {"inline_preset", {{"provider_id", "kokoro"}, {"model_id", ""}, {"tuning", tuning}}}}
             .dump(),
         true, 400, R"({"error":"A TTS model is required for voice presets."})"},
        {"no tuning",
         Json{{"text", "Hi"}, {"inline_preset", {{"provider_id", "kokoro"}, {"model_id", "m"}}}}
             .dump(),
         true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `tuning` at line "
         "1 column 68"},
    };
    test::expect_post_replies(api, "/v1/tts/synthesize", cases);
    EXPECT_TRUE(speech->renders().empty()) << "nothing rendered for a refused preset";

    // Several values change on the way: " kokoro " is trimmed, the label, which is not sent,
    // becomes the voice id, and a tempo rate of 5 is limited to 2.0.
    const auto reply = api.call("POST", "/v1/tts/synthesize",
                                Json{{"text", "Hi"},
                                     {"preset_id", "saved-1"},
                                     {"inline_preset",
                                      {{"provider_id", " kokoro "},
                                       {"model_id", "kokoro-82m"},
                                       {"voice_id", "af_heart"},
                                       {"tuning", {{"tempo_rate", 5}}}}}}
                                    .dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto renders = speech->renders();
    ASSERT_EQ(renders.size(), 1u);
    // Stops the test here if there is no preset, since the next line dereferences it.
    ASSERT_TRUE(renders[0].request.preset);
    const auto& preset = *renders[0].request.preset;
    EXPECT_EQ(preset.provider_id, "kokoro");
    EXPECT_EQ(preset.model_id, "kokoro-82m");
    EXPECT_EQ(preset.voice_id, "af_heart");
    EXPECT_EQ(preset.label, "af_heart");
    EXPECT_EQ(preset.tuning.tempo_rate, 2.0f);
    EXPECT_EQ(renders[0].request.preset_id, "saved-1") << "passed on; the inline preset wins";
}

// Six renders may run at once. Which of the seven requests has to wait depends on thread timing,
// so the checks use counts and not the texts.
TEST_F(SpeechRoutes, ASeventhRenderWaitsForAPlaceAndIsNeverRefused) {
    speech->render_answer = std::vector<std::filesystem::path>{"/tmp/x.wav"};
    speech->hold();
    std::vector<std::future<test::Reply>> replies;
    for (int i = 0; i < 7; ++i) {
        // Each call blocks until its reply arrives, so each needs a thread of its own. The index
        // is captured by value because the loop goes on changing it.
        replies.push_back(std::async(std::launch::async, [this, i] {
            return api.call("POST", "/v1/tts/synthesize",
                            Json{{"text", "Render " + std::to_string(i)}}.dump());
        }));
    }
    ASSERT_TRUE(speech->wait_for_renders(6));
    // The seventh holds no place: it has not reached the renderer while six are held.
    EXPECT_FALSE(speech->wait_for_renders(7, std::chrono::seconds(1)));
    EXPECT_EQ(speech->renders().size(), 6u);
    speech->release_one();
    // The count is of renders started so far, not of those running now: six held and one let in
    // afterwards make seven.
    ASSERT_TRUE(speech->wait_for_renders(7)) << "a released place lets the seventh in";
    EXPECT_EQ(speech->finished_renders(), 1u);
    // Lets the remaining six finish; the futures below could not be collected while they are held.
    speech->release();
    for (auto& reply : replies) {
        const auto answer = reply.get();
        EXPECT_EQ(answer.status, 200) << answer.body;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
