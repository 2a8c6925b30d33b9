// The meeting summary: the command's locality and model checks, the pieces and passes sent to a
// fake OpenAI-compatible server on 127.0.0.1, the answers it refuses, cancellation, and
// "summary.md" with the record after success and failure.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/secrets/secrets.h"
#include "meeting_analysis_fixture.h"
#include "meeting_capture/meeting_summary.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "support/fake_http_server.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::FakeHttpServer;
using wim_dax::test::read_file;
using wim_dax::test::ReceivedRequest;
using wim_dax::test::ScriptedResponse;
using wim_dax::test::write_file;

constexpr const char* kId = "0b7e4c1d-2f3a-4b5c-8d9e-1f2a3b4c5d6e";
constexpr const char* kChat = "/v1/chat/completions";
constexpr const char* kLocalOnly =
    "Meeting summaries are local-only. Choose Apple Intelligence or a local model in Refine "
    "settings first.";

ScriptedResponse answer(const nlohmann::json& content) {
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

// `bytes` bytes of words of nine letters, each line of ten words ending in a line feed.
std::string words(std::size_t bytes, char letter = 'w') {
    std::string text;
    for (std::size_t i = 0; text.size() + 10 <= bytes; ++i) {
        text += std::string(9, letter) + ((i % 10 == 9) ? '\n' : ' ');
    }
    return text;
}

std::string summary_file(std::string_view notes) {
    return "# Meeting summary\n\nMachine-generated; verify against the transcript before relying "
           "on it.\n\n" +
           std::string(notes) + "\n";
}

class MeetingSummary : public test::MeetingAnalysisFixture {
protected:
    MeetingSummary() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            home.unset_env(name);
        }
        use_provider(server.base_url() + "/v1", "llama-local");
        session_.transcript_ready = true;
        session_.state = "ready";
    }

    void use_provider(const std::string& base_url, const std::string& model,
                      const std::string& id = "custom") {
        auto& settings = host->settings;
        settings::field::post_process_provider_id(settings) = id;
        for (auto& provider : settings::field::post_process_providers(settings)) {
            if (provider.id == "custom") {
                provider.base_url = base_url;
            }
        }
        settings::field::post_process_models(settings)[id] = model;
    }

    void seed(const std::string& transcript) {
        fs::remove_all(*meetings_root_dir());
        dir_ = add_meeting(session_);
        write_file(dir_ / "transcript.md", transcript);
        write_file(dir_ / "summary.md", "old notes");
    }

    MeetingSession run() {
        auto started = summarize_meeting(services(), kId);
        EXPECT_TRUE(started) << started.error();
        return outcome(dir_);
    }

    std::vector<ReceivedRequest> chats() const { return server.requests("POST", kChat); }

    FakeHttpServer server;
    MeetingSession session_ = wim_dax::test::sample_meeting_session(kId, "ready");
    fs::path dir_;
};

TEST_F(MeetingSummary, TheCommandsChecksLeaveTheMeetingUntouched) {
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no transcript yet", [this] { session_.transcript_ready = false; },
         "Transcribe the meeting before creating a summary."},
        {"a provider that is not in the list",
         [this] { settings::field::post_process_provider_id(host->settings) = "gone"; },
         "Choose a local Refine provider first."},
        {"another host", [this] { use_provider("http://192.168.1.10:8080/v1", "m"); }, kLocalOnly},
        {"a user name", [&] { use_provider("http://user@127.0.0.1:" + port + "/v1", "m"); },
         kLocalOnly},
        {"a password", [&] { use_provider("http://user:secret@localhost:" + port + "/v1", "m"); },
         kLocalOnly},
        {"an ftp address", [&] { use_provider("ftp://127.0.0.1:" + port + "/v1", "m"); },
         kLocalOnly},
        {"a remote service", [this] { use_provider("https://api.openai.com/v1", "m"); },
         kLocalOnly},
        {"the built-in runtime without a model",
         [this] { use_provider("", " \t", "wim_dax_local"); },
         "Select a local Refine model before generating a summary."},
        {"a local provider without a model",
         [this] { use_provider(server.base_url() + "/v1", ""); },
         "Select a local Refine model before generating a summary."},
        {"the transcript file is missing", [this] { fs::remove(dir_ / "transcript.md"); },
         "No such file or directory"},
        {"the transcript file is a directory",
         [this] {
             fs::remove(dir_ / "transcript.md");
             fs::create_directory(dir_ / "transcript.md");
         },
         "Meeting document is not a regular file or exceeds its safety limit."},
    };
    server.on("POST", kChat, answer("notes"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session_.transcript_ready = true;
        use_provider(server.base_url() + "/v1", "llama-local");
        seed("# Meeting\n\nwords");
        c.arrange();
        EXPECT_TRUE(write_meeting_session(dir_, session_));
        const std::string before = read_file(dir_ / "session.json");
        const auto refused = summarize_meeting(services(), kId);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_EQ(read_file(dir_ / "session.json"), before);
        EXPECT_EQ(events->count(kMeetingUpdatedEvent), 0u);
        EXPECT_FALSE(running()) << "the operation is given back";
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MeetingSummary, LoopbackAddressesAndTheLocalRuntimesPassTheCommand) {
    // Nothing listens on port 1, so each job ends with the connection's failure.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"custom", "http://localhost:1/v1"},
        {"custom", "https://127.8.9.10:1"},
        {"custom", "  http://[::1]:1/v1  "},
        {"custom", "HTTP://[0:0:0:0:0:0:0:1]:1/v1"},
        {"wim_dax_local", ""},
    };
    for (const auto& [id, url] : cases) {
        SCOPED_TRACE(id + " " + url);
        events->clear();
        use_provider(url, "llama-local", id);
        seed(words(100));
        auto started = summarize_meeting(services(), kId);
        ASSERT_TRUE(started) << started.error();
        const auto done = outcome(dir_);
        EXPECT_EQ(done.state, "ready");
        EXPECT_TRUE(done.analysis_error) << "no model answered";
    }
}

TEST_F(MeetingSummary, PiecesAndPassesSentToALocalServer) {
    struct Case {
        const char* name;
        std::string transcript;
        std::function<ScriptedResponse(std::size_t call)> respond;
        std::size_t calls;
        std::string summary;  // empty: the job fails with `error`
        std::string error;
    };
    const std::string big_answer = words(5'000, 'n');
    const std::vector<Case> cases = {
        {"5,000 bytes of words are one call", words(5'000),
         [](std::size_t) { return answer("## Key points\n- one"); }, 1, "## Key points\n- one", ""},
        {"three pieces whose notes fit one piece cost four calls", words(15'000),
         [](std::size_t call) { return answer("notes " + std::to_string(call)); }, 4, "notes 3",
         ""},
        {"answers that never shrink end after five passes", words(15'000),
         [&](std::size_t) { return answer(big_answer); }, 15, "",
         "Summary could not be reduced within the local model's context limit. The transcript "
         "and audio are preserved."},
        {"a word of 6,001 bytes fails before any call",
         words(100) + std::string(6'001, 'x') + " end", [](std::size_t) { return answer("notes"); },
         0, "",
         "The transcript contains an unbroken token larger than the local model context budget. "
         "Inspect the transcript before summarizing; original audio is preserved."},
        {"a word of 6,000 bytes is sent alone", std::string(6'000, 'x'),
         [](std::size_t) { return answer("notes"); }, 1, "notes", ""},
        {"an answer without content", words(100), [](std::size_t) { return answer(nullptr); }, 1,
         "", "Local summary model returned no content."},
        {"a blank answer", words(100), [](std::size_t) { return answer(" \n\t "); }, 1, "",
         "Local model returned an empty summary."},
        {"an oversized answer", words(100),
         [](std::size_t) { return answer("ok " + std::string(6'001, 'z')); }, 1, "",
         "The local model returned an oversized summary. Audio and previous notes are preserved."},
        {"a server error", words(100),
         [](std::size_t) { return ScriptedResponse{.status = 500, .body = "broken"}; }, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer fake;
        fake.on("POST", kChat, [&](const ReceivedRequest&) {
            return c.respond(fake.requests("POST", kChat).size() - 1);
        });
        use_provider(fake.base_url() + "/v1", "llama-local");
        events->clear();
        // Recovered after a quit cut the last summary short.
        session_.error = std::string(kRecoveredMeetingMessage);
        seed(c.transcript);
        const auto done = run();
        const auto sent = fake.requests("POST", kChat);
        EXPECT_EQ(sent.size(), c.calls);
        EXPECT_EQ(done.state, "ready");
        for (const auto& request : sent) {
            const auto body = nlohmann::json::parse(request.body);
            EXPECT_EQ(body["model"], "llama-local");
            ASSERT_EQ(body["messages"].size(), 2u);
            EXPECT_EQ(body["messages"][0]["role"], "system");
            EXPECT_EQ(body["messages"][0]["content"], std::string(kSummaryInstructions));
            const std::string piece = body["messages"][1]["content"];
            EXPECT_LE(piece.size(), 6'000u);
            EXPECT_EQ(piece.find('\n'), std::string::npos) << "line feeds reach it as spaces";
        }
        if (!c.summary.empty()) {
            EXPECT_TRUE(done.summary_ready);
            EXPECT_FALSE(done.analysis_error);
            EXPECT_FALSE(done.error) << "the analysis the recovery asked for is made";
            EXPECT_EQ(read_file(dir_ / "summary.md"), summary_file(c.summary));
        } else {
            EXPECT_FALSE(done.summary_ready) << "unchanged";
            EXPECT_EQ(done.error, kRecoveredMeetingMessage);
            ASSERT_TRUE(done.analysis_error);
            if (!c.error.empty()) {
                EXPECT_EQ(*done.analysis_error, c.error);
            }
            EXPECT_EQ(read_file(dir_ / "summary.md"), "old notes");
        }
        EXPECT_TRUE(done.transcript_ready);
        EXPECT_EQ(states(), (std::vector<std::string>{"summarizing", "ready"}));
    }
}

TEST_F(MeetingSummary, ThePiecesAreTheTranscriptsWordsInOrder) {
    server.on("POST", kChat, answer("notes"));
    const std::string transcript =
        "# Weekly\n\n**00:01 \u2014 Microphone**\n\nHello   there\r\n" + words(9'000);
    seed(transcript);
    ASSERT_EQ(run().state, "ready");
    std::string rejoined;
    const auto sent = chats();
    ASSERT_EQ(sent.size(), 3u) << "two pieces, then their notes";
    for (std::size_t i = 0; i < 2; ++i) {
        rejoined +=
            (i ? " " : "") +
            nlohmann::json::parse(sent[i].body)["messages"][1]["content"].get<std::string>();
    }
    std::string expected;
    std::istringstream in(transcript);
    for (std::string word; in >> word;) {
        expected += (expected.empty() ? "" : " ") + word;
    }
    EXPECT_EQ(rejoined, expected);
    EXPECT_EQ(nlohmann::json::parse(sent[2].body)["messages"][1]["content"], "notes notes");
}

TEST_F(MeetingSummary, CancellationAtItsCheckpoints) {
    struct Case {
        const char* name;
        std::size_t cancel_at;  // the call during which the user cancels
        std::size_t calls;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"before a piece", 0, 1, "Summary cancelled. Previous notes and transcript are preserved."},
        {"after a pass", 2, 3, "Summary cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer fake;
        fake.on("POST", kChat, [&](const ReceivedRequest&) {
            if (fake.requests("POST", kChat).size() - 1 == c.cancel_at) {
                (void)manager->cancel_operation(kId);
            }
            return answer("notes");
        });
        use_provider(fake.base_url() + "/v1", "llama-local");
        events->clear();
        session_.summary_ready = true;
        seed(words(15'000));
        const auto done = run();
        EXPECT_EQ(fake.requests("POST", kChat).size(), c.calls);
        EXPECT_EQ(done.state, "ready");
        EXPECT_EQ(done.analysis_error.value_or(""), c.error);
        EXPECT_TRUE(done.summary_ready) << "unchanged";
        EXPECT_EQ(read_file(dir_ / "summary.md"), "old notes");
    }
}

TEST_F(MeetingSummary, ThePlatformModelIsUnavailableHere) {
    use_provider("", "", "apple_intelligence");
    seed(words(100));
    const auto done = run();
    EXPECT_EQ(done.state, "ready");
    EXPECT_EQ(done.analysis_error.value_or(""),
              "Apple Intelligence is not currently available on this device.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MeetingSummary, AStoredKeyIsSentAsBearer) {
    secrets = std::make_shared<secrets::MemorySecretStore>();
    ASSERT_TRUE(core::set_post_process_api_key(*secrets, "custom", "local-key"));
    server.on("POST", kChat, answer("notes"));
    seed(words(100));
    ASSERT_EQ(run().state, "ready");
    ASSERT_EQ(chats().size(), 1u);
    EXPECT_EQ(chats()[0].header("Authorization"), "Bearer local-key");
}

}  // namespace
}  // namespace wim_dax::meeting_capture
