/*
 * Runs chats with an Ollama provider against a scripted HTTP server and checks the final answer,
 * the partial texts sent on the way and the request itself. Most tests build their answer from
 * newline-ended JSON lines and hand it to a helper, which scripts the server, runs the chat to its
 * end and only then reads the channel. Nothing reads while the chat runs, so updates have to wait
 * in the channel; the cases here send three at most. The last two tests call the client without a
 * channel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "llm/llm_client.h"
#include "llm/ollama_chat.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::llm {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// One line of the stream. The newline is what ends a line for the reader, so cases about an
// unfinished last line write their JSON by hand.
std::string chunk(std::string_view content, bool done = false) {
    return nlohmann::json{{"message", {{"role", "assistant"}, {"content", content}}},
                          {"done", done}}
               .dump() +
           "\n";
}

// `answer` is an error, a text, or a success that holds no text. Each update is the whole text so
// far and not just the new piece.
struct Streamed {
    ChatAnswer answer;
    std::vector<std::string> updates;
};

Streamed stream(FakeHttpServer& server, std::vector<std::string> chunks,
                std::string_view user_text = "hi") {
    server.on(
        "POST", "/api/chat",
        ScriptedResponse{.content_type = "application/x-ndjson", .chunks = std::move(chunks)});
    auto [sender, receiver] = make_stream_channel(64);
    // The base address ends in "/v1/", so a streamed test reaches the scripted /api/chat only if
    // that suffix is dropped.
    const settings::PostProcessProvider ollama{.id = "ollama",
                                               .base_url = server.base_url() + "/v1/"};
    // The sender is lent by pointer and still belongs to this function after the call.
    Streamed result{llm_chat_dispatch("", user_text, {}, ollama, "llama3", nullptr, &sender), {}};
    { auto closed = std::move(sender); }
    // The block above moves the sender into a local that dies at once, which closes the channel.
    // The loop can then take what is queued and come to an end; with a live sender it would go on
    // waiting.
    while (auto update = receiver.receive()) {
        result.updates.push_back(std::move(*update));
    }
    return result;
}

// Three spellings of one base address must give the same URL, so users may enter it with or
// without the version part.
TEST(OllamaChat, RequestUrlDropsSlashesAndTheVersionSuffix) {
    for (const std::string base :
         {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434/v1/", "http://127.0.0.1:11434"}) {
        EXPECT_EQ(ollama_chat_url(base), "http://127.0.0.1:11434/api/chat") << base;
    }
}

TEST(OllamaChat, AssemblesTheStreamAndForwardsEachStep) {
    FakeHttpServer server;
    // The empty piece between "A" and "B" adds nothing to the text and sends no update, so five
    // lines give three updates.
    const auto result =
        stream(server, {chunk("A"), chunk(""), chunk("B"), chunk("C"), chunk("", true)});
    ASSERT_TRUE(result.answer) << result.answer.error();
    EXPECT_EQ(*result.answer, "ABC");
    EXPECT_EQ(result.updates, (std::vector<std::string>{"A", "AB", "ABC"}));

    const auto requests = server.requests("POST", "/api/chat");
    ASSERT_EQ(requests.size(), 1u);
    // Compared as text, which fixes the key order too. The empty first argument adds no message of
    // its own: just the user's is sent.
    EXPECT_EQ(requests[0].body,
              R"({"model":"llama3","messages":[{"role":"user","content":"hi"}],"stream":true,)"
              R"("keep_alive":"30m","options":{"num_predict":64,"temperature":0.0}})");
}

TEST(OllamaChat, StreamEdgeCases) {
    const std::string split = chunk("Hello wide world");
    struct Case {
        std::string name;
        std::vector<std::string> chunks;
        // Two levels: `std::nullopt` leaves the outer one empty and means an error, while an empty
        // `std::optional<std::string>()` fills the outer one and means success without any text.
        std::optional<std::optional<std::string>> answer;  // none: an error
        std::string error;
        std::vector<std::string> updates;
    };
    // A line is parsed once it is complete, so the one cut after 9 bytes gives a single update.
    // What remains without a newline is parsed at the end of the stream, with an error message of
    // its own, unless it is white space. An update already sent stays sent when a later line
    // fails, as the "A" in the error rows shows. The byte 0xFF can't occur in UTF-8.
    const std::vector<Case> cases = {
        {"split across blocks",
         {split.substr(0, 9), split.substr(9), chunk("", true)},
         std::optional<std::string>("Hello wide world"),
         "",
         {"Hello wide world"}},
        {"last line without newline",
         {chunk("A"), R"({"message":{"content":"B"},"done":true})"},
         std::optional<std::string>("AB"),
         "",
         {"A", "AB"}},
        {"white space rest", {chunk("A"), "  \n \t "}, std::optional<std::string>("A"), "", {"A"}},
        {"no content", {chunk(""), chunk("", true)}, std::optional<std::string>(), "", {}},
        {"error after text",
         {chunk("A"), R"({"error":"model not found"})"
                      "\n"},
         std::nullopt,
         "Ollama returned an error: model not found",
         {"A"}},
        {"not a chunk", {"[1,2]\n"}, std::nullopt, "Failed to parse Ollama stream chunk: ", {}},
        {"final not a chunk",
         {chunk("A"), "{oops"},
         std::nullopt,
         "Failed to parse final Ollama stream chunk: ",
         {"A"}},
        {"not utf-8",
         {"{\"message\":{\"content\":\"\xff\"}}\n"},
         std::nullopt,
         "Failed to decode Ollama stream chunk: ",
         {}},
    };
    for (const auto& c : cases) {
        FakeHttpServer server;
        const auto result = stream(server, c.chunks);
        if (c.answer) {
            ASSERT_TRUE(result.answer) << c.name << ": " << result.answer.error();
            // Compares optionals, so an answer without text differs from an empty string.
            EXPECT_EQ(*result.answer, *c.answer) << c.name;
        } else {
            ASSERT_FALSE(result.answer) << c.name;
            // The parser's own wording may follow, so just the start is fixed.
            EXPECT_TRUE(result.answer.error().starts_with(c.error))
                << c.name << ": " << result.answer.error();
        }
        EXPECT_EQ(result.updates, c.updates) << c.name;
    }
}

// Ending without `"done":true` isn't an error: the text is kept, and one debug message records the
// missing marker.
TEST(OllamaChat, StreamWithoutDoneSucceedsAndSaysSo) {
    test::LogCapture logs;
    FakeHttpServer server;
    const auto result = stream(server, {chunk("A"), chunk("B")});
    ASSERT_TRUE(result.answer) << result.answer.error();
    EXPECT_EQ(*result.answer, "AB");
    EXPECT_EQ(logs.count(log::Level::Debug, "without explicit done marker"), 1u);
}

TEST(OllamaChat, FailedStatusCarriesTheBody) {
    FakeHttpServer server;
    server.on("POST", "/api/chat", ScriptedResponse{.status = 404, .body = "no model"});
    const settings::PostProcessProvider ollama{.id = "ollama", .base_url = server.base_url()};
    const auto answer = llm_chat("", "hi", ollama, "m", nullptr);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "API request failed with status 404 Not Found: no model");
}

// The scripted server behaves like a model with an output limit: it echoes the user's text but
// stops after four bytes per allowed token. The 1800 bytes come back whole only if `num_predict`
// is at least 450, so the limit has to grow with the input; the 64 sent for "hi" would return 256
// bytes.
TEST(OllamaChat, LongDictationIsNotCutShort) {
    FakeHttpServer server;
    server.on("POST", "/api/chat", [](const test::ReceivedRequest& request) {
        const auto body = nlohmann::json::parse(request.body);
        // The user's text is the last message, whatever comes before it.
        const std::string text = body["messages"].back()["content"];
        const std::size_t allowed = body["options"]["num_predict"].get<std::size_t>() * 4;
        return ScriptedResponse{.chunks = {chunk(text.substr(0, allowed), true)}};
    });
    const std::string dictation(1800, 'w');
    const settings::PostProcessProvider ollama{.id = "ollama", .base_url = server.base_url()};
    const auto answer = llm_chat("", dictation, ollama, "m", nullptr);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, dictation);
}

}  // namespace
}  // namespace wim_dax::llm
