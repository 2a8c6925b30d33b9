/*
 * Sends real HTTP requests to the dictation and cancel routes and checks both the reply and what
 * reaches the fakes behind them. The fixture serves the routes with a coordinator that records
 * presses and cancels, a recording manager on a test audio device, a model holder and an app
 * control. A press is only recorded by the coordinator and does not start the recorder, so tests
 * set the recording state themselves before a request. Each test gets a new fixture, but within a
 * test the recorded calls add up, so checks count from a known start.
 */
#include "http_api/dictation_routes.h"

#include <gtest/gtest.h>

#include "api_test_server.h"
#include "app/recording_coordinator.h"
#include "audio_toolkit/recording/test_audio_app.h"
#include "route_fakes.h"

namespace wim_dax::http_api {
namespace {

using Press = wim_dax::test::CoordinatorInput;

struct DictationRoutes : ::testing::Test {
    DictationRoutes() { serve(); }

    // May be called again within a test: the constructor serves with the coordinator, and a later
    // call with false serves the same fakes without it.
    void serve(bool with_coordinator = true) {
        api.serve_with(RouteState(api.loopback, {}, {},
                                  {.coordinator = with_coordinator ? coordinator : nullptr,
                                   .recording = recording,
                                   .transcription = model,
                                   .app = app}));
    }

    // Brings the recorder itself to the wanted state, without going through the routes. Afterwards
    // the state is asserted, as a route's answer depends on it. A failed assertion leaves this
    // helper but not the calling test.
    void set_recording(bool on) {
        // Lets a table ask for the same state twice in a row without a second start or a stop
        // while idle.
        if (recording->is_recording() == on) {
            return;
        }
        if (on) {
            const auto started = recording->try_start_recording("transcribe");
            ASSERT_TRUE(started.has_value()) << started.error();
        } else {
            (void)recording->stop_recording("transcribe");
        }
        ASSERT_EQ(recording->is_recording(), on);
    }

    test::ApiTestServer api;
    audio_toolkit::recording::recording_test::TestAudioApp audio;
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recording = audio.manager();
    std::shared_ptr<wim_dax::test::RecordingCoordinator> coordinator =
        std::make_shared<wim_dax::test::RecordingCoordinator>();
    std::shared_ptr<test::LoadedModel> model = std::make_shared<test::LoadedModel>();
    // Takes a plain pointer to the coordinator, so `coordinator` has to be declared above it and
    // outlive it.
    std::shared_ptr<test::RecordingAppControl> app =
        std::make_shared<test::RecordingAppControl>(coordinator.get());
};

// The press expected for the default binding. It is compared as a whole, so a change in either
// flag or in the sender's name fails the tests too.
const Press kTranscribe{"transcribe", "Local API", true, false};

TEST_F(DictationRoutes, AnEmptyToggleWhileIdleStartsTranscribeWithOnePress) {
    const auto reply = api.call("POST", "/v1/dictation/toggle", "{}");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, "application/json");
    // `recording` is still false beside "started": the route reports the recorder's state, and the
    // press has only been handed to the fake coordinator.
    EXPECT_EQ(reply.body, R"({"status":"started","binding_id":"transcribe","recording":false})");
    EXPECT_EQ(coordinator->inputs(), std::vector<Press>{kTranscribe});
}

TEST_F(DictationRoutes, EachModeSendsOnePressOrNoneByTheRecordingState) {
    // Start and stop send nothing when the state already fits, while toggle sends a press in both
    // states. For example, start while recording answers "already_recording" and leaves the
    // coordinator's list as it was.
    const struct {
        const char* route;
        bool recording;
        const char* status;
        bool press;
    } cases[] = {
        {"/v1/dictation/start", false, "started", true},
        {"/v1/dictation/start", true, "already_recording", false},
        {"/v1/dictation/stop", true, "stopping", true},
        {"/v1/dictation/stop", false, "idle", false},
        {"/v1/dictation/toggle", false, "started", true},
        {"/v1/dictation/toggle", true, "stopping", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route) + (c.recording ? " recording" : " idle"));
        set_recording(c.recording);
        // Presses from earlier rows stay in the list, so the row is judged by growth: one more
        // entry if a press is due, otherwise none.
        const auto before = coordinator->inputs().size();
        // An explicit null counts as no binding and gives "transcribe", like the empty object in
        // the test above.
        const auto reply = api.call("POST", c.route, R"({"binding_id":null})");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, std::string(R"({"status":")") + c.status +
                                  R"(","binding_id":"transcribe","recording":)" +
                                  (c.recording ? "true}" : "false}"));
        EXPECT_EQ(coordinator->inputs().size(), before + (c.press ? 1 : 0));
        // Without a press the last entry belongs to an earlier row, or there is none at all, so
        // back() is read just for rows that add one.
        if (c.press) {
            EXPECT_EQ(coordinator->inputs().back(), kTranscribe);
        }
    }
}

TEST_F(DictationRoutes, TheBindingIsTrimmedAndComparedExactly) {
    // Three steps are shown in turn: blanks around a known name are removed, a name of blanks
    // alone falls back to "transcribe", and a capital letter makes the name unknown. The refusal
    // quotes the name after trimming, without its leading space.
    auto reply = api.call("POST", "/v1/dictation/start", R"({"binding_id":" rewrite_selection "})");
    EXPECT_EQ(reply.body,
              R"({"status":"started","binding_id":"rewrite_selection","recording":false})");
    reply = api.call("POST", "/v1/dictation/start", R"({"binding_id":"\t "})");
    EXPECT_EQ(reply.body, R"({"status":"started","binding_id":"transcribe","recording":false})");
    reply = api.call("POST", "/v1/dictation/start", R"({"binding_id":" Transcribe"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body,
              R"({"error":"Unsupported dictation binding 'Transcribe'. Use transcribe, )"
              R"(transcribe_with_post_process, or rewrite_selection."})");
    // Two presses for three requests: the refused binding sent none. The assertion guards the
    // index used next.
    ASSERT_EQ(coordinator->inputs().size(), 2u);
    EXPECT_EQ(coordinator->inputs()[0].binding_id, "rewrite_selection");
}

TEST_F(DictationRoutes, TheTokenIsJudgedBeforeTheBodyAndTheBodyBeforeTheBinding) {
    const auto url = api.url("/v1/dictation/toggle");
    const std::pair<std::string, std::string> json = {"Content-Type", "application/json"};
    const std::pair<std::string, std::string> wrong = {"x-wim-dax-api-token", "wrong"};
    const std::pair<std::string, std::string> right = {"x-wim-dax-api-token", api.token()};
    // With the right token these bodies would fail in different ways: an unknown binding, a
    // missing content type, an empty body and a number for a name. All of them must give 401 while
    // the token is wrong.
    for (const auto& [headers, body] :
         std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>>{
             {{json, wrong}, R"({"binding_id":"Transcribe"})"},
             {{wrong}, "{}"},
             {{json, wrong}, ""},
             {{json, wrong}, R"({"binding_id":7})"}}) {
        EXPECT_EQ(test::send("POST", url, headers, body).status, 401) << body;
    }
    // Now the token is right, and the body's own checks show in order: 415 without the JSON
    // content type, 400 for text that is not JSON, 422 for JSON of the wrong type.
    auto reply = test::send("POST", url, {right}, "{}");
    EXPECT_EQ(reply.status, 415);
    reply = test::send("POST", url, {json, right}, "");
    EXPECT_EQ(reply.status, 400);
    EXPECT_TRUE(reply.body.starts_with("Failed to parse the request body as JSON: ")) << reply.body;
    reply = test::send("POST", url, {json, right}, R"({"binding_id":7})");
    EXPECT_EQ(reply.status, 422);
    EXPECT_TRUE(coordinator->inputs().empty());
}

TEST_F(DictationRoutes, WithoutACoordinatorTheControlRoutesAnswer503) {
    serve(false);
    const auto reply = api.call("POST", "/v1/dictation/start", "{}");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"TranscriptionCoordinator is unavailable."})");
}

TEST_F(DictationRoutes, StatusReportsTheRecordingFlagAndTheLoadedModel) {
    EXPECT_EQ(api.call("GET", "/v1/dictation/status").body,
              R"({"recording":false,"current_model":null})");
    // The fake starts with no model, which is the null above; loading one by name makes the status
    // report that name.
    ASSERT_TRUE(model->load_model("parakeet-tdt-0.6b-v3").has_value());
    set_recording(true);
    EXPECT_EQ(api.call("GET", "/v1/dictation/status").body,
              R"({"recording":true,"current_model":"parakeet-tdt-0.6b-v3"})");
    EXPECT_EQ(test::send("GET", api.url("/v1/dictation/status")).status, 401);
}

TEST_F(DictationRoutes, CancelWhileIdleAnswersOkAndReachesTheCoordinator) {
    // Any body is ignored, also one that is not JSON.
    const auto reply = test::send("POST", api.url("/v1/app/cancel"),
                                  {{"x-wim-dax-api-token", api.token()}}, "not json");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
    // The cancel goes through the app control, which was built with the coordinator's pointer, so
    // both records are checked. The coordinator notes one flag per cancel, false here as nothing
    // is being recorded.
    EXPECT_EQ(app->calls(), std::vector<std::string>{"cancel"});
    EXPECT_EQ(coordinator->cancels(), std::vector<bool>{false});
    EXPECT_EQ(test::send("POST", api.url("/v1/app/cancel")).status, 401);
    // Still a single entry, so the request without a token cancelled nothing.
    EXPECT_EQ(coordinator->cancels(), std::vector<bool>{false});
}

// The route reads no body, so a request without one needs no length either; the connection
// then carries the next request.
TEST_F(DictationRoutes, CancelNeedsNoBodyNorItsLength) {
    // Left without the blank line that ends a header, so that each use can add further header
    // lines first.
    const std::string cancel =
        "POST /v1/app/cancel HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "x-wim-dax-api-token: " +
        api.token() + "\r\n";
    // Both requests go out in one piece. The first ends with the bare blank line and keeps the
    // connection open; the second asks for it to be closed, which ends the exchange.
    const std::string answer =
        test::raw_exchange(api.port, cancel + "\r\n" + cancel + "Connection: close\r\n\r\n");
    std::size_t answers = 0;
    // Each search starts one character past the last hit, otherwise the same status line would be
    // found without end.
    for (std::size_t at = answer.find("HTTP/1.1 200 OK"); at != std::string::npos;
         at = answer.find("HTTP/1.1 200 OK", at + 1)) {
        ++answers;
    }
    EXPECT_EQ(answers, 2u) << answer;
    EXPECT_NE(answer.find(R"({"status":"ok"})"), std::string::npos) << answer;
    EXPECT_EQ(coordinator->cancels(), (std::vector<bool>{false, false}));
    EXPECT_EQ(test::raw_status(test::raw_exchange(
                  api.port,
                  "POST /v1/app/cancel HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")),
              401)
        << "the token is still asked for";
}

}  // namespace
}  // namespace wim_dax::http_api
