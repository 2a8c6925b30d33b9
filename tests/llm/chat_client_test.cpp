/*
 * Checks the chat client from the request it builds to the result it hands back. Some cases
 * compare bodies, token limits, header lists and loopback decisions directly. The others script an
 * answer on a fake HTTP server, call llm_chat or one of its siblings with a provider whose base
 * URL points there, then look at the returned value and often at the requests the fake recorded. A
 * route must be scripted before the call, since the client talks to the fake while the call runs.
 * The provider's id and base URL together decide the path, the key header and whether a redirect
 * is followed.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "llm/llm_client.h"
#include "llm/llm_http_client.h"
#include "llm/openai_chat.h"
#include "llm/token_estimate.h"
#include "platform/json/json_text.h"
#include "platform/shell/bridge_request.h"
#include "support/broken_utf8.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::llm {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// Fields not named here keep their defaults, so the providers in these tests differ only in id and
// base URL.
settings::PostProcessProvider provider(std::string id, std::string base_url) {
    return {.id = std::move(id), .label = "Provider", .base_url = std::move(base_url)};
}

// The brace depth matters: nlohmann turns a list of string-first pairs into an object and other
// lists into arrays, so "choices" becomes an array with one object. Content must be valid UTF-8,
// because dump() throws otherwise; tests with broken bytes join their body by hand.
std::string answer_body(const nlohmann::json& content) {
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

// No proxy from the developer's environment may sit between a test and its fake.
class ChatClientTest : public ::testing::Test {
protected:
    // Runs after home_ and server_ exist and before the test body, so a client built in a body
    // finds none of these set. Both spellings are listed because environment names are
    // case-sensitive on Linux.
    ChatClientTest() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            home_.unset_env(name);
        }
    }
    test::TempHome home_;
    FakeHttpServer server_;
};

// Whole strings are compared, so key order counts too. The schema is an ordered_json for that
// reason: plain nlohmann::json sorts its keys and would put "required" before "type". Without a
// system prompt or a schema, the system message and "response_format" are left out entirely, not
// sent as null.
TEST(ChatClient, RequestBodiesMatchTheWireFormatByteForByte) {
    EXPECT_EQ(chat_completion_request_body("m", "hi", {}, 64),
              R"({"model":"m","messages":[{"role":"user","content":"hi"}],"max_tokens":64,)"
              R"("temperature":0.0})");
    const LlmChatOptions with_schema{
        .system_prompt = "Be brief.",
        .json_schema = nlohmann::ordered_json::parse(R"({"type":"object","required":["t"]})")};
    EXPECT_EQ(chat_completion_request_body("m", "hi", with_schema, 64),
              R"({"model":"m","messages":[{"role":"system","content":"Be brief."},)"
              R"({"role":"user","content":"hi"}],"response_format":{"type":"json_schema",)"
              R"("json_schema":{"name":"transcription_output","strict":true,)"
              R"("schema":{"type":"object","required":["t"]}}},"max_tokens":64,)"
              R"("temperature":0.0})");
}

TEST(ChatClient, OutputLimitGrowsWithLongDictations) {
    struct Case {
        std::size_t user_chars;
        std::size_t system_chars;
        std::uint64_t limit;
    };
    // With no system text the limit is the user's tokens times 1.3, at four characters a token:
    // 400 characters are 100 tokens and give 130; 512 are 128 tokens, and 166.4 rounds up to 167.
    // Ten characters land on the floor of 64, and 20000 would give 6500 but stop at 4096. System
    // text can raise the limit: 1000 characters alone would give 325, but with 1200 of system text
    // 500 is expected.
    const std::vector<Case> cases = {
        {10, 0, 64},     {400, 0, 130},    {512, 0, 167},       {1000, 1200, 500},
        {4000, 0, 1300}, {20000, 0, 4096}, {20000, 4000, 4096},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> system =
            c.system_chars ? std::optional<std::string>(std::string(c.system_chars, 's'))
                           : std::nullopt;
        EXPECT_EQ(output_token_limit(std::string(c.user_chars, 'u'), system), c.limit)
            << c.user_chars << " + " << c.system_chars;
    }
    // Characters, not bytes: 8 two-byte characters are 2 tokens.
    EXPECT_EQ(estimate_tokens("éééééééé"), 2u);
}

TEST(ChatClient, HeaderTableByProvider) {
    struct Case {
        std::string id;
        std::string key;
        std::vector<std::pair<std::string, std::string>> key_headers;
    };
    // An empty key adds no key header at all, and for anthropic the version header goes with it.
    // The last row shows that a tab and a byte above 0x7f are accepted in a key; the control
    // characters that are refused have their own test below.
    const std::vector<Case> cases = {
        {"openai", "", {}},
        {"openai", "sk-1", {{"authorization", "Bearer sk-1"}}},
        {"anthropic", "ak", {{"x-api-key", "ak"}, {"anthropic-version", "2023-06-01"}}},
        {"anthropic", "", {}},
        {"custom", "tab\tok\x80", {{"authorization", "Bearer tab\tok\x80"}}},
    };
    for (const auto& c : cases) {
        auto client = build_llm_http_client(provider(c.id, "https://api.example.com/v1"), c.key);
        ASSERT_TRUE(client) << client.error();
        std::vector<std::pair<std::string, std::string>> expected = {
            {"content-type", "application/json"},
            {"referer", "https://wimdax.app"},
            {"user-agent", "Wim Dax/1.0 (+https://wimdax.app)"},
            {"X-Title", "Wim Dax"}};
        // Vectors compare in order, so the key headers must come after the four common ones, and
        // an extra or repeated header fails the row as well.
        expected.insert(expected.end(), c.key_headers.begin(), c.key_headers.end());
        std::vector<std::pair<std::string, std::string>> actual;
        for (const auto& header : client->headers()) {
            actual.emplace_back(header.name, header.value);
        }
        EXPECT_EQ(actual, expected) << c.id << " '" << c.key << "'";
    }
}

TEST_F(ChatClientTest, UnusableKeysFailBeforeAnyRequest) {
    struct Case {
        std::string id;
        std::string key;
        std::string error;
    };
    // The key with a NUL gets an explicit length of 4; built from the literal alone, the string
    // would end at the NUL and become the usable key "sk". The message names the header the key
    // would have gone into, hence the different wording for anthropic.
    const std::vector<Case> cases = {
        {"openai", "sk\nx", "Invalid authorization header value: failed to parse header value"},
        {"custom", std::string("sk\0x", 4),
         "Invalid authorization header value: failed to parse header value"},
        {"custom", "sk\x7f", "Invalid authorization header value: failed to parse header value"},
        {"anthropic", "ak\r", "Invalid API key header value: failed to parse header value"},
    };
    for (const auto& c : cases) {
        const auto answer =
            llm_chat(c.key, "hi", provider(c.id, server_.base_url() + "/v1"), "m", nullptr);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
    }
    // Checked once after all rows: a bad key has to be refused while the headers are built, so not
    // even one of the four calls may reach the server.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ChatClientTest, SendsTheRequestWithKeyHeadersToTheTrimmedUrl) {
    server_.on("POST", "/v1/chat/completions", ScriptedResponse{.body = answer_body(" Hello ")});
    // The route is scripted without the extra slashes of "/v1///", so an untrimmed URL would miss
    // it and the call would fail.
    for (const std::string id : {"custom", "anthropic"}) {
        const auto answer =
            llm_chat_with_options("secret", "hi", {.system_prompt = "sys"},
                                  provider(id, server_.base_url() + "/v1///"), "model-a", nullptr);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, " Hello ");  // never trimmed
    }
    // Requests are recorded in the order of the loop: index 0 is custom, index 1 is anthropic. An
    // absent header reads as an empty string, which is how the test shows that each provider gets
    // its own key header and not the other's.
    const auto requests = server_.requests("POST", "/v1/chat/completions");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer secret");
    EXPECT_EQ(requests[0].header("x-api-key"), "");
    EXPECT_EQ(requests[1].header("authorization"), "");
    EXPECT_EQ(requests[1].header("x-api-key"), "secret");
    EXPECT_EQ(requests[1].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("X-Title"), "Wim Dax");
    EXPECT_EQ(requests[0].body,
              chat_completion_request_body("model-a", "hi", {.system_prompt = "sys"}, 64));
}

// Only the first choice counts: in the second row its content is null and the "x" of the next
// choice is ignored. Null content, missing content and an empty choices list all succeed without
// text, while a missing choices field is a parse error.
TEST_F(ChatClientTest, AnswersAndFailuresOfTheService) {
    struct Case {
        ScriptedResponse response;
        // Three outcomes need two layers. std::nullopt leaves the outer one empty, an empty
        // std::optional<std::string>() means success without text, and
        // std::optional<std::string>("") means success with empty text, which must stay distinct
        // from no text.
        std::optional<std::optional<std::string>> answer;  // none: an error
        std::string error;
    };
    const std::vector<Case> cases = {
        {{.body = R"({"choices":[]})"}, std::optional<std::string>(), ""},
        {{.body = R"({"choices":[{"message":{"content":null}},{"message":{"content":"x"}}]})"},
         std::optional<std::string>(),
         ""},
        {{.body = R"({"choices":[{"message":{}}],"id":"c1"})"}, std::optional<std::string>(), ""},
        {{.body = R"({"choices":[{"message":{"content":""}}]})"},
         std::optional<std::string>(""),
         ""},
        {{.body = R"({"id":"c1"})"},
         std::nullopt,
         "Failed to parse API response: missing field `choices`"},
        {{.body = "not json"}, std::nullopt, "Failed to parse API response: "},
        {{.status = 401, .body = R"({"error":"bad key"})"},
         std::nullopt,
         R"(API request failed with status 401 Unauthorized: {"error":"bad key"})"},
        {{.status = 599, .body = "odd"},
         std::nullopt,
         "API request failed with status 599 <unknown status code>: odd"},
    };
    for (const auto& c : cases) {
        // A new server for each row, so that no earlier row's scripted answer can serve this one.
        FakeHttpServer server;
        server.on("POST", "/v1/chat/completions", c.response);
        const auto answer =
            llm_chat("", "hi", provider("custom", server.base_url() + "/v1"), "m", nullptr);
        if (c.answer) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(*answer, *c.answer) << c.response.body;
        } else {
            ASSERT_FALSE(answer) << c.response.body;
            // Only the start is compared, because the parser's own detail follows the prefix for a
            // body such as "not json".
            EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
        }
    }
}

TEST_F(ChatClientTest, AnswersThatAreNotUtf8ReachThePageAsAClearError) {
    for (const auto& c : test::kBrokenUtf8) {
        SCOPED_TRACE(c.name);
        // Joined as raw bytes, since dump() in answer_body would throw on them. The same body is
        // then sent with both statuses: with 200 it fails in the parser, with 500 it is quoted
        // inside the error text.
        const std::string body = R"({"choices":[{"message":{"content":")" + c.bytes + R"("}}]})";
        for (const int status : {200, 500}) {
            FakeHttpServer server;
            server.on("POST", "/v1/chat/completions", {.status = status, .body = body});
            const auto answer =
                llm_chat("", "hi", provider("custom", server.base_url() + "/v1"), "m", nullptr);
            ASSERT_FALSE(answer) << status;
            if (status == 200) {
                EXPECT_TRUE(answer.error().starts_with(
                    "Failed to parse API response: invalid unicode code point at line 1 column "))
                    << answer.error();
            }
            // The page's answer is written as text even when the error quotes the body.
            const auto page = nlohmann::json::parse(
                json::dump_json_text(shell::bridge_answer(std::unexpected(answer.error()))));
            // parse() rejects bytes that are not UTF-8 by throwing, so getting here already shows
            // that the written page answer was valid text.
            EXPECT_EQ(page["status"], "error");
            EXPECT_TRUE(page["error"].get<std::string>().starts_with(
                status == 200 ? "Failed to parse API response" : "API request failed"));
        }
    }
}

TEST_F(ChatClientTest, RoutesByProviderId) {
    server_.on("POST", "/v1/chat/completions", ScriptedResponse{.body = answer_body("openai")});
    server_.on("POST", "/api/chat",
               ScriptedResponse{.body = R"({"message":{"content":"ollama"},"done":true})"});
    // The base URL ends in "/v1", yet the plain chat goes to "/api/chat" at the server's root, so
    // that suffix has to be dropped for ollama's own route.
    const auto ollama = provider("ollama", server_.base_url() + "/v1");
    EXPECT_EQ(*llm_chat("", "hi", ollama, "m", nullptr), "ollama");
    // Having a schema is what switches ollama to the OpenAI-style route; even an empty object
    // counts as one.
    EXPECT_EQ(*llm_chat_with_options("", "hi", {.json_schema = nlohmann::ordered_json::object()},
                                     ollama, "m", nullptr),
              "openai");

    // This provider needs the app context, and nullptr is passed, so it fails before sending. The
    // count of two below comes from the ollama calls alone.
    const auto local =
        llm_chat("", "hi", provider("wim_dax_local", server_.base_url()), "m", nullptr);
    ASSERT_FALSE(local);
    EXPECT_EQ(local.error(),
              "Wim Dax Local requires the running app context to resolve its managed model "
              "store.");
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(ChatClientTest, RedirectsFollowOnlyForRemoteProvidersAndNeverCarryTheKey) {
    FakeHttpServer target;
    target.on("GET", "/moved/chat/completions", ScriptedResponse{.body = answer_body("moved")});
    server_.on(
        "POST", "/v1/chat/completions",
        ScriptedResponse{.status = 302,
                         .headers = {{"Location", target.base_url() + "/moved/chat/completions"}}});

    // A loopback provider must report the 302 as a failure instead of following it; the target's
    // empty request list proves that nothing was sent on.
    const auto local =
        llm_chat("sk-1", "hi", provider("custom", server_.base_url() + "/v1"), "m", nullptr);
    ASSERT_FALSE(local);
    EXPECT_TRUE(local.error().starts_with("API request failed with status 302 Found: "))
        << local.error();
    EXPECT_TRUE(target.requests().empty());

    // The same machine written so that it counts as remote.
    const std::string remote = "http://[::ffff:127.0.0.1]:" + std::to_string(server_.port());
    const auto followed = llm_chat("sk-1", "hi", provider("custom", remote + "/v1"), "m", nullptr);
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(*followed, "moved");
    const auto arrived = target.requests();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].method, "GET");  // a 302 after a POST continues as a GET
    EXPECT_EQ(arrived[0].header("authorization"), "");
    // Index 1 is the followed call, index 0 the refused one above. The first host did get the key,
    // so its absence at the target means it was dropped on the redirect.
    EXPECT_EQ(server_.requests()[1].header("authorization"), "Bearer sk-1");
}

TEST(ChatClient, LoopbackBaseUrls) {
    // Spaces around the URL and the case of the host do not matter, and all of 127.x.x.x counts.
    // An http or https scheme is required, the host must match whole, so "localhost.example" is
    // refused, and an IPv4 address mapped into IPv6 is not loopback; the redirect test relies on
    // that last rule.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://localhost:1234/v1", true},
        {" https://127.4.5.6/v1 ", true},
        {"http://[::1]:11434", true},
        {"http://LOCALHOST/v1", true},
        {"http://127.0.0.5:8080", true},
        {"ftp://localhost/v1", false},
        {"localhost:1234", false},
        {"http://10.0.0.1/v1", false},
        {"http://localhost.example/v1", false},
        {"http://[::ffff:127.0.0.1]:8080/v1", false},
        {"http://[::2]/v1", false},
        {"", false},
    };
    for (const auto& [url, loopback] : cases) {
        EXPECT_EQ(is_loopback_base_url(url), loopback) << url;
    }
    // These two ids are local whatever their URL says, even a remote or an empty one; for custom
    // the URL decides.
    EXPECT_TRUE(uses_local_transport(provider("apple_intelligence", "https://example.com")));
    EXPECT_TRUE(uses_local_transport(provider("wim_dax_local", "")));
    EXPECT_FALSE(uses_local_transport(provider("custom", "http://[::ffff:127.0.0.1]:1/v1")));
}

TEST_F(ChatClientTest, SilentServiceEndsAsTransportFailure) {
    server_.on("POST", "/v1/chat/completions", ScriptedResponse{.stall = true});
    const LlmAppContext context{.http = {.connect_timeout = std::chrono::seconds(10),
                                         .stall_timeout = std::chrono::seconds(1)}};
    const auto started = std::chrono::steady_clock::now();
    const auto answer =
        llm_chat("", "hi", provider("custom", server_.base_url() + "/v1"), "m", &context);
    // Released before the first ASSERT, which leaves the test when it fails and would skip the
    // release.
    server_.release_stalls();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "HTTP request failed: no answer came within 1 s.");
    // A hang guard: the stall check is coarse, and the service never answers.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The shortened limits above belong to this test alone; these lines pin what a default-made
    // LlmHttpLimits holds, where a silent service gets five minutes.
    const LlmHttpLimits defaults;
    EXPECT_EQ(defaults.connect_timeout, std::chrono::seconds(10));
    EXPECT_EQ(defaults.stall_timeout, std::chrono::seconds(300));
}

TEST_F(ChatClientTest, StreamUpdateOnceAndAGoneReceiverIsHarmless) {
    server_.on("POST", "/v1/chat/completions", ScriptedResponse{.body = answer_body("whole")});
    const auto custom = provider("custom", server_.base_url() + "/v1");
    {
        auto [sender, receiver] = make_stream_channel(4);
        const auto answer = llm_chat_dispatch("", "hi", {}, custom, "m", nullptr, &sender);
        ASSERT_TRUE(answer);
        EXPECT_EQ(receiver.receive(), "whole");
    }
    // Capture starts before the dispatch so that the warning is caught. Moving the receiver into a
    // block-local variable destroys it at the closing brace, leaving a sender with nobody to read;
    // the answer must still be returned.
    test::LogCapture logs;
    auto [sender, receiver] = make_stream_channel(1);
    { auto gone = std::move(receiver); }
    const auto answer = llm_chat_dispatch("", "hi", {}, custom, "m", nullptr, &sender);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "whole");
    EXPECT_TRUE(logs.contains(
        "Chunk receiver dropped before the latest streaming update could be delivered"));
}

// A service that ends its answer after 4 characters per allowed token.
TEST_F(ChatClientTest, LongDictationComesBackWhole) {
    // The cut depends on the max_tokens the client really sent, so a limit that is too low shows
    // up as a shortened answer, as it would with a real service.
    server_.on("POST", "/v1/chat/completions", [](const test::ReceivedRequest& request) {
        const auto body = nlohmann::json::parse(request.body);
        const std::string text = body["messages"].back()["content"];
        const std::size_t allowed = body["max_tokens"].get<std::size_t>() * 4;
        return ScriptedResponse{.body = answer_body(text.substr(0, allowed))};
    });
    // 300 words of five characters and 299 spaces make 1799 characters; the modulo keeps each word
    // at five. The answer comes back whole only if max_tokens is at least 450, as 450 times 4 is
    // 1800. A limit stuck at 64 would return 256 characters.
    std::string dictation;
    for (int word = 0; word < 300; ++word) {
        dictation += (word ? " " : "") + std::string("word") + std::to_string(word % 10);
    }
    const auto answer =
        llm_chat_with_options("", dictation, {.system_prompt = std::string(600, 'p')},
                              provider("custom", server_.base_url() + "/v1"), "m", nullptr);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, dictation);
}

}  // namespace
}  // namespace wim_dax::llm
