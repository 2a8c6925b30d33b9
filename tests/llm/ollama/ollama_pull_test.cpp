// Pulling a model through Ollama's streamed pull protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "llm/ollama/ollama_pull.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::llm::ollama {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Every test pulls the same model, "qwen3", and reads the outcome from the returned value, the
// recorded events and the requests that reached the server.
class OllamaPull : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so the server already has its address here.
    void SetUp() override { home_.set_env("WIM_DAX_OLLAMA_URL", server_.base_url()); }

    // By default there is no cancel flag, and the limits are those of a default `OllamaLimits`.
    std::expected<void, std::string> pull(const models::CancelFlag& cancel = nullptr,
                                          OllamaLimits limits = {}) {
        return pull_ollama_model_with_progress(events_, "qwen3", cancel, limits);
    }

    test::TempHome home_;
    test::FakeHttpServer server_;
    test::EventRecorder events_;
};

// 999 of 1000 is 99.9 and becomes 99, so 100 isn't shown early. More completed than total gives
// more than 100, and a total of 0 gives 0 instead of a division by zero. The last row is held at
// the largest 32-bit value; a product wrapped to 32 bits would give 4294967196.
TEST_F(OllamaPull, PercentTruncatesAndIsNotClamped) {
    const struct {
        std::uint64_t completed, total;
        std::uint32_t percent;
    } cases[] = {
        {999, 1000, 99}, {1500, 1000, 150}, {5, 0, 0}, {1000, 1000, 100}, {~0ULL, 1, 4294967295U}};
    for (const auto& c : cases) {
        EXPECT_EQ(pull_percent(c.completed, c.total), c.percent) << c.completed << "/" << c.total;
    }
}

TEST_F(OllamaPull, ReportsEachLineThenCompletesOnSuccess) {
    server_.on(
        "POST", "/api/pull",
        test::ScriptedResponse{
            .content_type = "application/x-ndjson",
            // The second line is split across chunks; a blank line and a non-JSON line
            // are skipped.
            .chunks = {"{\"status\":\"pulling manifest\"}\n\n   \nnot json\n{\"status\":\"pull",
                       "ing abc\",\"total\":1000,\"completed\":999}\r\n",
                       "{\"status\":\"success\"}\n"}});
    // The three chunks hold three JSON lines, which give four events: "starting" comes from the
    // client itself, the others from one line each.
    ASSERT_TRUE(pull());
    const auto progress = events_.payloads("ollama-pull-progress");
    // The "starting" event has no `completed` or `total`. A line from the server that lacks them
    // is reported with 0 for both, so even "success" carries percent 0 and a reader can't take the
    // percentage as the sign of completion.
    EXPECT_EQ(progress, (std::vector<Json>{
                            {{"model", "qwen3"}, {"percent", 0}, {"status", "starting"}},
                            {{"completed", 0},
                             {"model", "qwen3"},
                             {"percent", 0},
                             {"status", "pulling manifest"},
                             {"total", 0}},
                            {{"completed", 999},
                             {"model", "qwen3"},
                             {"percent", 99},
                             {"status", "pulling abc"},
                             {"total", 1000}},
                            {{"completed", 0},
                             {"model", "qwen3"},
                             {"percent", 0},
                             {"status", "success"},
                             {"total", 0}},
                        }));
    // Checks the text as well, which fixes the key order that the listener receives.
    EXPECT_EQ(
        progress[1].dump(),
        R"({"completed":0,"model":"qwen3","percent":0,"status":"pulling manifest","total":0})");
    EXPECT_EQ(events_.payloads("ollama-pull-complete"), std::vector<Json>{"qwen3"});
    const auto sent = server_.requests("POST", "/api/pull");
    ASSERT_EQ(sent.size(), 1u);
    // The pull request names the model under `name`, whereas the delete request uses `model`.
    EXPECT_EQ(Json::parse(sent[0].body), (Json{{"name", "qwen3"}, {"stream", true}}));
}

// A pull counts as done only once a "success" line has arrived. An error line inside a 200 answer,
// a stream that ends in good order without "success" and a failed status must each return an error
// and send no completion event.
TEST_F(OllamaPull, FailuresAreNeverReportedAsInstalled) {
    const struct {
        std::string name;
        test::ScriptedResponse answer;
        std::string error;
    } cases[] = {
        {"error line",
         {.chunks = {"{\"status\":\"pulling manifest\"}\n",
                     "{\"error\":\"pull model manifest: file does not exist\"}\n"}},
         "Ollama pull failed: pull model manifest: file does not exist"},
        {"no success",
         {.chunks = {"{\"status\":\"pulling manifest\"}\n"}},
         "Ollama pull failed: the download ended before Ollama reported success."},
        {"status 404",
         {.status = 404, .content_type = "text/plain", .body = "model not found"},
         "Ollama pull failed: model not found"},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer server;
        server.on("POST", "/api/pull", c.answer);
        // Replaces the address from SetUp, so each row talks to a server that knows just its own
        // answer.
        home_.set_env("WIM_DAX_OLLAMA_URL", server.base_url());
        events_.clear();
        EXPECT_EQ(pull(), std::unexpected(c.error)) << c.name;
        EXPECT_EQ(events_.count("ollama-pull-complete"), 0u) << c.name;
    }
}

// The flag is looked at before the first event too: the sole event is "cancelled", with no
// "starting" before it.
TEST_F(OllamaPull, ARaisedFlagStopsBeforeAnyRequest) {
    auto cancel = models::make_cancel_flag();
    cancel->store(true);
    EXPECT_EQ(pull(cancel), std::unexpected(std::string("Download cancelled.")));
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(events_.payloads("ollama-pull-progress"),
              (std::vector<Json>{{{"model", "qwen3"}, {"percent", 0}, {"status", "cancelled"}}}));
}

TEST_F(OllamaPull, ACancelEndsASilentStream) {
    server_.on(
        "POST", "/api/pull",
        test::ScriptedResponse{.chunks = {"{\"status\":\"pulling manifest\"}\n"}, .stall = true});
    auto cancel = models::make_cancel_flag();
    // The second event is "pulling manifest", after "starting". Waiting for it means that the flag
    // is raised while the stream is open and silent, and not before the request, which the
    // previous test covers.
    std::thread canceller([&] {
        events_.wait_for("ollama-pull-progress", 2, 5s);
        cancel->store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    // These checks must not leave the function early: destroying a thread that hasn't been joined
    // ends the program, so they are EXPECT and not ASSERT.
    EXPECT_EQ(pull(cancel), std::unexpected(std::string("Download cancelled.")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s)
        << "a hang guard: the stream is silent";
    // The thread uses `events_` and `cancel` by reference and has to finish before either goes
    // away.
    canceller.join();
    server_.release_stalls();
}

// Checks both limits on waiting: a stream that goes silent after its first line, and a server that
// can't be reached. The two have different prefixes, so a caller can tell a broken download from a
// server that isn't running.
TEST_F(OllamaPull, NoRequestWaitsForEver) {
    server_.on(
        "POST", "/api/pull",
        test::ScriptedResponse{.chunks = {"{\"status\":\"pulling manifest\"}\n"}, .stall = true});
    const auto started = std::chrono::steady_clock::now();
    // No flag is passed, so only the stall limit can end this request.
    const auto stalled = pull(nullptr, {.connect_timeout = 1s, .stall_timeout = 1s});
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().starts_with("Stream error: ")) << stalled.error();
    // The stall check is coarse: a second's limit ends the request within a few seconds. A hang
    // guard.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    server_.release_stalls();

    // Port 1 on loopback is expected to have no listener, so the connection is refused at once and
    // the default limits are enough.
    home_.set_env("WIM_DAX_OLLAMA_URL", "http://127.0.0.1:1");
    const auto refused = pull();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to connect to Ollama: ")) << refused.error();
}

}  // namespace
}  // namespace wim_dax::llm::ollama
