// POST /v1/speak and /v1/tts/synthesize over a real server and the real speech manager, whose
// system engine renders with a stand-in espeak-ng and can be held, chunk by chunk, on a latch.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "hold_latch.h"
#include "http_api/manager_speech_synthesis.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "support/log_capture.h"
#include "tts/speech/speech_fixture.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Blocks until every reply is in, so the latch has to be released first. It also empties the
// futures, which makes it usable once per batch.
void expect_answered(std::vector<std::future<test::Reply>>& replies) {
    for (auto& reply : replies) {
        const auto answer = reply.get();
        EXPECT_EQ(answer.status, 200) << answer.body;
    }
}

// Puts the real manager behind the routes and a latch in front of the system engine's render
// function. Requests then take the whole path through the core and stop just before a chunk is
// rendered.
struct SpeechRoutesOnTheCore : ::testing::Test {
    SpeechRoutesOnTheCore() {
        // Playback takes no time, so a speak lasts only as long as its rendering.
        harness.app->play_time = 0ms;
        auto engines = tts::speech_engine_table();
        auto& system = engines.row(tts::TtsEngineKind::System);
        // The original function is copied into the capture before the assignment replaces it;
        // reaching it through the table instead would make the wrapper call itself. The latch is
        // captured as a shared pointer, so it lives as long as the engine that uses it.
        system.render = [render = system.render, latch = latch](const tts::ChunkRender& chunk) {
            latch->pass();
            return render(chunk);
        };
        // The table is moved into the manager, so the wrapper has to be in place by now.
        manager = harness.manager(std::move(engines));
        speech = std::make_shared<ManagerSpeechSynthesis>(manager);
        api.serve_with(RouteState(api.loopback, harness.settings, {}, {.speech = speech}));
    }

    // A failed check must not leave the server's workers held.
    ~SpeechRoutesOnTheCore() override { latch->release(); }

    // Sends the request from another thread and returns at once. Path and body are moved into the
    // task because it may run on after this function has returned.
    std::future<test::Reply> post_later(std::string path, Json body) {
        return std::async(std::launch::async,
                          [this, path = std::move(path), body = std::move(body)] {
                              return api.call("POST", path, body.dump());
                          });
    }

    // Members are destroyed from the bottom up: the server goes first, then the speech objects,
    // and the harness they were built from last.
    wim_dax::test::SpeechHarness harness;
    std::shared_ptr<test::HoldLatch> latch = std::make_shared<test::HoldLatch>();
    std::shared_ptr<tts::TtsManager> manager;
    std::shared_ptr<SpeechSynthesis> speech;
    test::ApiTestServer api;
};

TEST_F(SpeechRoutesOnTheCore, SevenMixedRequestsShareSixPlacesAndTheSeventhIsNeverRefused) {
    latch->hold();
    std::vector<std::future<test::Reply>> replies;
    // One after another: a new speak stops the playback before it, which would end a speak
    // still waiting for its first chunk; one already rendering keeps its place until it ends.
    for (std::size_t i = 0; i < 6; ++i) {
        // Even numbers speak and odd ones synthesize, three of each, so a limit kept per route
        // would not stop the seventh. Each text is one short sentence, so one entry at the latch
        // stands for one request.
        replies.push_back(post_later(i % 2 == 0 ? "/v1/speak" : "/v1/tts/synthesize",
                                     Json{{"text", "Request " + std::to_string(i) + "."}}));
        ASSERT_TRUE(latch->wait_for_entered(i + 1)) << "request " << i << " holds a place";
    }
    replies.push_back(post_later("/v1/speak", Json{{"text", "The seventh."}}));
    EXPECT_FALSE(latch->wait_for_entered(7, 1s)) << "the seventh waits for a place";
    // Entries are counted in total, so the seventh can appear only after one of the six has left
    // and given back its place.
    latch->release_one();
    ASSERT_TRUE(latch->wait_for_entered(7)) << "a returned place lets the seventh in";
    latch->release();
    expect_answered(replies);
}

TEST_F(SpeechRoutesOnTheCore, ACallerThatHangsUpLeavesItsRenderHoldingItsPlace) {
    latch->hold();
    std::vector<std::future<test::Reply>> replies;
    for (int i = 0; i < 5; ++i) {
        replies.push_back(
            post_later("/v1/tts/synthesize", Json{{"text", "Kept " + std::to_string(i)}}));
    }
    ASSERT_TRUE(latch->wait_for_entered(5));
    // The sixth caller sends its request and hangs up once its render has started.
    const int caller = ::socket(AF_INET, SOCK_STREAM, 0);
    const auto address = test::loopback_address(api.port);
    ASSERT_EQ(::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string body = R"({"text":"Hung up."})";
    // Written by hand, so Content-Length must match the body exactly: 19 bytes here. A larger
    // number would leave the server waiting for more.
    const std::string request =
        "POST /v1/tts/synthesize HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nx-wim-dax-api-token: " +
        api.token() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a broken connection into an error return; without it SIGPIPE could end
    // the whole test program.
    ASSERT_EQ(::send(caller, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // The render has to be under way before the socket closes, otherwise the test would cover a
    // request dropped before it took a place.
    ASSERT_TRUE(latch->wait_for_entered(6));
    ::close(caller);

    replies.push_back(post_later("/v1/tts/synthesize", Json{{"text", "Seventh."}}));
    EXPECT_FALSE(latch->wait_for_entered(7, 1s))
        << "the hung-up render still holds its place: six run, the seventh waits";
    // Nobody has left the latch, so the hang-up did not end the render early.
    EXPECT_EQ(latch->left(), 0u);
    latch->release_one();
    ASSERT_TRUE(latch->wait_for_entered(7)) << "the seventh starts once a held render ends";
    latch->release();
    // Six replies are collected, the five kept ones and the seventh; the caller that hung up has
    // none.
    expect_answered(replies);
}

TEST_F(SpeechRoutesOnTheCore, OnlyRememberTrueReplacesTheLastOutput) {
    // The order matters because the cases share one manager. "absent" has to run first, while
    // nothing is remembered; after "true" has stored "Keep me.", the last two must leave it in
    // place.
    const struct {
        const char* name;
        Json body;
        std::optional<std::string> last;
    } cases[] = {
        {"absent", Json{{"text", "First."}}, std::nullopt},
        {"true",
         Json{{"text", "  Keep me. \n"}, {"locale", "de_DE"}, {"remember_last_output", true}},
         "Keep me."},
        {"null", Json{{"text", "Null."}, {"remember_last_output", nullptr}}, "Keep me."},
        {"false", Json{{"text", "False."}, {"remember_last_output", false}}, "Keep me."},
    };
    for (const auto& c : cases) {
        const auto reply = api.call("POST", "/v1/speak", c.body.dump());
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
        const auto last = manager->last_output();
        // Reduces the stored output to its text, so that "nothing remembered" and "another text"
        // both show up as a plain mismatch.
        EXPECT_EQ(last ? std::optional(last->text) : std::nullopt, c.last) << c.name;
    }
    EXPECT_EQ(manager->last_output()->locale, "de_DE") << "the locale as it was sent";
    const auto rendered = api.call("POST", "/v1/tts/synthesize", R"({"text":"Rendered."})");
    ASSERT_EQ(rendered.status, 200) << rendered.body;
    EXPECT_EQ(manager->last_output()->text, "Keep me.") << "a synthesis never remembers";
}

TEST_F(SpeechRoutesOnTheCore, TheCoreLogsEachRoutesTriggerAndFallsBackFromAnUnknownPreset) {
    // Gives the core an active preset to fall back on, with an id that can be recognised in the
    // log.
    harness.settings->update_settings([](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {{.id = "system-active",
                                                  .label = "System",
                                                  .provider_id = "system_builtin",
                                                  .model_id = "system_builtin"}};
        settings::field::tts_active_preset_id(s) = "system-active";
    });
    wim_dax::test::LogCapture log;
    // The caller gets no hint of the fallback: the reply is a normal 200, so the log is where it
    // can be seen.
    const auto spoken = api.call("POST", "/v1/speak", R"({"text":"Hello.","preset_id":"nope"})");
    ASSERT_EQ(spoken.status, 200) << spoken.body;
    const auto rendered = api.call("POST", "/v1/tts/synthesize", R"({"text":"Hello."})");
    ASSERT_EQ(rendered.status, 200) << rendered.body;
    EXPECT_TRUE(log.contains("preset Some(\"system-active\"), trigger Some(\"local_api\")"))
        << "an unknown preset id speaks with the active preset";
    EXPECT_TRUE(log.contains("trigger Some(\"local_api_tts_synthesize\")"));
}

}  // namespace
}  // namespace wim_dax::http_api
