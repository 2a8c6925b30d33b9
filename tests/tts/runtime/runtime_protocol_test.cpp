/*
 * Exercises the client side of the speech runtime's HTTP routes against a fake server in the same
 * process. A test scripts the server's answers first, makes the call, then reads back the requests
 * that arrived. Speech calls take their address as an argument, the prepare and voices calls work
 * theirs out from the configured speech URL, and the readiness probe goes by the configured port.
 * Failures come back as one-line error strings in an expected, so most checks compare exact text.
 * Several answers given for one route are used up in order, one for each request, which makes the
 * order of calls in those tests matter.
 */
#include "tts/runtime/runtime_protocol.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/runtime/runtime_readiness.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each test gets its own home, server and cancel flag. The members are built before the
// constructor body runs, so the server's address and port are already known when the variables are
// set.
class RuntimeProtocol : public ::testing::Test {
protected:
    // Both variables are needed because they feed different calls: the URL serves the prepare and
    // voices routes, the port serves the readiness probe. A test that moves one of them does not
    // move the other.
    RuntimeProtocol() {
        home.set_env("WIM_DAX_TTS_SIDECAR_URL", server.base_url() + "/v1/audio/speech");
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(server.port()));
    }

    // Fixes the address, the time limit and the shared cancel flag, so a test states just the
    // request and, if it matters, the label that begins the error text.
    std::expected<RuntimeAudio, std::string> post(
        const RuntimeSpeechRequest& request, std::string_view label = "Speech runtime 'xtts'") {
        return post_speech_request(server.base_url() + "/v1/audio/speech", request, label, 180s,
                                   cancel);
    }

    test::TempHome home;
    test::FakeHttpServer server;
    // Shared and atomic because a second thread sets it while the call under test is watching it.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// Compares the raw body rather than parsed JSON, since parsing would hide the key order. Unset
// values must appear as null instead of being left out, and the text is sent under both "input"
// and "text".
TEST_F(RuntimeProtocol, SpeechBodyKeysAreInByteOrderWithTheTextTwice) {
    settings::TtsVoiceTuningSettings tuning;
    // 1.1 has no exact float form. Widened to double it becomes 1.100000023841858, which is the
    // speed expected in the body below.
    tuning.tempo_rate = 1.1f;
    tuning.style_instructions = std::nullopt;
    server.on("POST", "/v1/audio/speech",
              test::ScriptedResponse{.content_type = "audio/wav", .body = "RIFFdata"});
    ASSERT_TRUE(
        post({.text = "Read this.", .provider_id = "xtts", .locale = "en-US", .tuning = tuning}));
    const auto body = server.requests("POST", "/v1/audio/speech").at(0).body;
    // The body is checked in two pieces, its start and its end, so the tuning fields between them
    // can change without touching this test.
    EXPECT_TRUE(body.starts_with(
        R"({"extra_controls":{"model_id":null,"provider_id":"xtts","tuning":{"advanced_overrides":{},)"))
        << body;
    EXPECT_NE(
        body.find(
            R"("format":"wav","input":"Read this.","instructions":null,"language":"en-US","locale":"en-US","model":null,"profile_id":null,"speed":1.100000023841858,"text":"Read this.","voice":null})"),
        std::string::npos)
        << body;
}

// Provider and model go into the extra controls for "xtts", but not for "local_sidecar_api" or a
// request with no provider. The top-level model is sent regardless: the first case has no
// "model_id" control yet still carries "local-sidecar-default" as its model.
TEST_F(RuntimeProtocol, ExtraControlsFollowTheProvider) {
    const struct {
        std::string provider;
        std::optional<std::string> model;
        json controls_keys;
    } cases[] = {
        {"local_sidecar_api", "local-sidecar-default", json::array({"tuning"})},
        {"", std::nullopt, json::array({"tuning"})},
        {"xtts", std::nullopt, json::array({"model_id", "provider_id", "tuning"})},
    };
    for (const auto& c : cases) {
        const auto body = runtime_speech_body(
            {.text = "x", .provider_id = c.provider, .model = c.model, .tuning = {}});
        // The JSON library walks an object in key order, so the expected lists must be written
        // sorted.
        json keys = json::array();
        for (const auto& item : body["extra_controls"].items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, c.controls_keys) << c.provider;
        EXPECT_EQ(body["model"], c.model ? json(*c.model) : json(nullptr));
    }
}

// The text after the label depends on the body's shape. A list of details is joined with "; ",
// each message trimmed and led by its location joined with dots: ["body",0] with "a", then "b"
// without a location, gives "body.0: a; b". A string detail is used as it is, a null detail falls
// back to the whole JSON with sorted keys, and other text is trimmed. A blank body leaves the HTTP
// status to speak.
TEST_F(RuntimeProtocol, ErrorBodiesBecomeOneLine) {
    const struct {
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {422,
         R"({"detail":[{"loc":["body","voice"],"msg":" Unknown voice. ","type":"value_error"}]})",
         "Speech runtime 'xtts' failed: body.voice: Unknown voice."},
        {422, R"({"detail":[{"loc":["body",0],"msg":"a"},{"msg":"b"}]})",
         "Speech runtime 'xtts' failed: body.0: a; b"},
        {500, "", "Speech runtime 'xtts' returned HTTP 500 Internal Server Error"},
        {599, "  ", "Speech runtime 'xtts' returned HTTP 599 <unknown status code>"},
        {500, R"({"detail":null,"code":7})",
         R"(Speech runtime 'xtts' failed: {"code":7,"detail":null})"},
        {503, "<html> busy </html>\n", "Speech runtime 'xtts' failed: <html> busy </html>"},
        {400, R"({"detail":"Model not loaded"})", "Speech runtime 'xtts' failed: Model not loaded"},
    };
    for (const auto& c : cases) {
        // A server for each case keeps one scripted answer from being mixed up with the next on
        // the same route.
        test::FakeHttpServer runtime;
        runtime.on("POST", "/v1/audio/speech",
                   test::ScriptedResponse{.status = c.status, .body = c.body});
        const auto audio = post_speech_request(runtime.base_url() + "/v1/audio/speech",
                                               {.text = "x", .provider_id = "xtts"},
                                               "Speech runtime 'xtts'", 180s, cancel);
        ASSERT_FALSE(audio) << c.body;
        EXPECT_EQ(audio.error(), c.error);
    }
}

// The server accepts the request and never answers by itself, so the cancel flag is what has to
// end the call, long before its 180 second limit.
TEST_F(RuntimeProtocol, AStopWhileTheRuntimeHoldsItsAnswerEndsTheCall) {
    server.on("POST", "/v1/audio/speech", test::ScriptedResponse{.stall = true});
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&] {
        // Waiting for the request to arrive makes this a stop in mid-call rather than before it.
        // The short sleep gives the caller time to settle into waiting for the answer.
        server.wait_for_requests(1, 5s);
        std::this_thread::sleep_for(50ms);
        // Plain, not atomic: it is written before the thread ends and read after the join, which
        // puts the two in order.
        stopped = std::chrono::steady_clock::now();
        cancel->store(true);
    });
    const auto audio = post({.text = "x", .provider_id = "xtts"});
    const auto answered = std::chrono::steady_clock::now();
    stopper.join();
    // Released after the call has returned, so the result cannot owe anything to a late answer.
    server.release_stalls();
    ASSERT_FALSE(audio);
    EXPECT_EQ(audio.error(), "Story rendering was cancelled.");
    EXPECT_LT(answered - stopped, 5s);  // a hang guard: the held answer would never come
}

// The listen routes keep the host and port of the speech URL and drop its path and query:
// "/custom/speak?key=1" leads to "/listen/prepare" with an empty query.
TEST_F(RuntimeProtocol, ListenRoutesUseTheRootOfTheSpeechUrl) {
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", server.base_url() + "/custom/speak?key=1");
    server.on("POST", "/listen/prepare", test::ScriptedResponse{.body = "{}"});
    ASSERT_TRUE(prepare_runtime_provider_request("kokoro", "kokoro-82m-v1.0"));
    const auto prepared = server.requests("POST", "/listen/prepare");
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_TRUE(prepared[0].query.empty());
    EXPECT_EQ(prepared[0].body, R"({"model_id":"kokoro-82m-v1.0","provider_id":"kokoro"})");

    home.set_env("WIM_DAX_TTS_SIDECAR_URL", "");
    EXPECT_EQ(prepare_runtime_provider_request("kokoro", std::nullopt).error(),
              "Failed to resolve the local speech runtime URL.");
    // The remainder after the colon is left open, so the check holds to the fixed start and the
    // label within it.
    const auto call =
        post_speech_request("", {.text = "x"}, "Speech runtime 'kokoro'", 180s, cancel);
    ASSERT_FALSE(call);
    EXPECT_TRUE(
        call.error().starts_with("Failed to call the local speech runtime for Speech "
                                 "runtime 'kokoro': "))
        << call.error();
}

// The two answers are used in turn. The first has a detail, which becomes the message; the second
// has an empty body, so the status code and its reason phrase stand in.
TEST_F(RuntimeProtocol, PreparationFailuresNameTheTarget) {
    server.on("POST", "/listen/prepare",
              std::vector<test::ScriptedResponse>{{.status = 500, .body = R"({"detail":"no GPU"})"},
                                                  {.status = 502, .body = ""}});
    EXPECT_EQ(prepare_runtime_provider_request("xtts", std::nullopt).error(),
              "Speech runtime 'xtts' preparation failed: no GPU");
    EXPECT_EQ(prepare_runtime_provider_request("xtts", std::nullopt).error(),
              "Speech runtime 'xtts' preparation failed with HTTP 502 Bad Gateway");
}

// The five answers are used up one by one by the five fetches below, so adding, removing or moving
// a fetch shifts what the later ones receive.
TEST_F(RuntimeProtocol, VoiceInventoryReadsEntriesAndToleratesAMissingRoute) {
    server.on(
        "GET", "/listen/voices",
        std::vector<test::ScriptedResponse>{
            {.body = R"([{"id":"af","label":"Af","installed":true,"available":false},
                               ["bm","Bm","en-GB",false,true]])"},
            {.status = 404, .body = "Not Found"},
            {.status = 500, .body = "boom"},
            {.body = R"([{"id":"af"}])"},
            {.body = R"([{"id":"af","id":"bf","label":"A","installed":true,"available":true}])"}});
    const auto voices = fetch_runtime_voices("kokoro", std::nullopt);
    ASSERT_TRUE(voices) << voices.error();
    ASSERT_EQ(voices->size(), 2u);
    EXPECT_EQ((*voices)[0].id, "af");
    EXPECT_FALSE((*voices)[0].locale);
    EXPECT_EQ((*voices)[1].locale, "en-GB");
    EXPECT_TRUE((*voices)[1].available);
    const auto asked = server.requests("GET", "/listen/voices").at(0).query;
    EXPECT_EQ(asked.find("provider_id")->second, "kokoro");
    EXPECT_EQ(asked.find("model_id")->second, "");

    test::LogCapture logs;
    // A 404 means the runtime lacks the route, so the result is an empty list with a log line. The
    // 500 that follows is a real error.
    EXPECT_EQ(fetch_runtime_voices("kokoro", "kokoro-82m-v1.0"), std::vector<VoiceInfo>{});
    EXPECT_TRUE(
        logs.contains("Speech runtime does not expose /listen/voices yet for provider "
                      "'kokoro' model 'kokoro-82m-v1.0'; returning an empty voice "
                      "inventory."));
    EXPECT_EQ(fetch_runtime_voices("kokoro", std::nullopt).error(),
              "Failed to fetch runtime voices: status 500");
    // An entry that has an id but lacks its other fields fails the whole inventory instead of
    // being skipped.
    EXPECT_TRUE(fetch_runtime_voices("kokoro", std::nullopt)
                    .error()
                    .starts_with("Failed to decode runtime voice inventory: "));
    // A plain JSON parse would quietly keep one of the two ids, so repeated keys have to be caught
    // while decoding.
    EXPECT_EQ(fetch_runtime_voices("kokoro", std::nullopt).error(),
              "Failed to decode runtime voice inventory: duplicate field `id`");
}

// Any body will do, even none, as the 204 shows. A 503 means not ready, and so does a 200 that
// arrives after the probe has given up.
TEST_F(RuntimeProtocol, TheProbeIsReadyOnlyForAQuick2xx) {
    const struct {
        test::ScriptedResponse answer;
        bool ready;
    } cases[] = {{{.status = 200, .body = "{}"}, true},
                 {{.status = 204}, true},
                 {{.status = 503, .body = "starting"}, false},
                 {{.status = 200, .body = "{}", .delay = 60s}, false}};
    for (const auto& c : cases) {
        test::FakeHttpServer runtime;
        runtime.on("POST", "/listen/prepare", c.answer);
        // The probe finds the runtime by port, so each case must point the variable at its own
        // server before probing.
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(runtime.port()));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(probe_speech_runtime_ready(), c.ready) << c.answer.status;
        // A hang guard, ten times the probe's limit, far below the late answer's minute.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        ASSERT_EQ(runtime.requests("POST", "/listen/prepare").at(0).body, "{}");
        runtime.release_stalls();
    }
}

// With an answering runtime the checks pass although the fresh home has nothing installed. The
// "mlx_kokoro" preparation needs its manager, and a null one is reported as an error before any
// request is sent, which the single counted request confirms.
TEST_F(RuntimeProtocol, ReadinessSkipsInstallsWhenTheRuntimeAnswers) {
    server.on("POST", "/listen/prepare", test::ScriptedResponse{.body = "{}"});
    settings::SettingsCopy settings_copy;
    const settings::AppSettings& settings = *settings_copy;
    EXPECT_TRUE(check_speech_runtime_available(settings, "openvoice"));
    EXPECT_TRUE(check_speech_runtime_available(settings, "system_builtin"));
    EXPECT_EQ(
        prepare_speech_runtime_provider(settings, nullptr, "mlx_kokoro", "kokoro-82m").error(),
        "MLX speech runtime manager is not available.");
    EXPECT_EQ(server.requests("POST", "/listen/prepare").size(), 1u) << "only the probe";

    // Nothing is expected to listen on port 1, so the probe fails and the check has to look for a
    // configured runtime, which this home does not have.
    home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", "1");
    EXPECT_EQ(check_speech_runtime_available(settings, "openvoice").error(),
              "No verified Speech runtime is configured for this system.");
}

}  // namespace
}  // namespace wim_dax::tts
