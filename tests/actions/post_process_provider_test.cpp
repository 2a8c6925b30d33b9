// Refinement through the real provider client against a fake OpenAI-compatible service, and
// through the platform bridge with a scripted on-device model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "actions/llm_providers.h"
#include "actions/post_process.h"
#include "platform/secrets/memory_secret_store.h"
#include "refine_settings.h"
#include "settings/field/fallback_to_raw_on_failure.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_models.h"
#include "settings/field/screen_context_enabled.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::actions {
namespace {

using settings::PostProcessProvider;
using test::FakeHttpServer;
using test::provider;
using test::refine_settings;
using test::ScriptedResponse;

// Five words with a leading filler and no end mark. Cases that fall back to the raw transcript
// expect exactly this text back.
constexpr const char* kTranscript = "um hello there my friend";
constexpr const char* kChat = "/v1/chat/completions";

// Builds the smallest chat completion body: one choice holding one message. A C string becomes a
// JSON string and is not parsed, so answer(R"({"text":"x"})") carries its JSON as text inside
// content, the way a structured reply arrives. Passing nullptr gives a null content instead of an
// empty string.
ScriptedResponse answer(const nlohmann::json& content) {
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

// The fake service as the locality rule sees it: remote through the IPv4-mapped form, local
// through 127.0.0.1.
std::string remote_url(const FakeHttpServer& server) {
    // This address and the one from local_url reach the same port of the same server, so when
    // their results differ, the spelling of the host is the cause.
    return "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/v1";
}
std::string local_url(const FakeHttpServer& server) {
    return server.base_url() + "/v1";
}

// Joins the real client and platform model to a fake server, an in-memory secret store and two
// event recorders. GoogleTest builds a new fixture for each test, so requests, secrets and events
// start out empty, but they pile up over the cases that one test loops through.
class PostProcessProviderTest : public ::testing::Test {
protected:
    PostProcessProviderTest() {
        // No proxy from the developer's environment may sit between a test and its fake.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            // Lower and upper case names are both removed, as HTTP clients differ in which they
            // read. With a proxy left in place, a request could go there and the fake would count
            // none.
            home_.unset_env(name);
        }
    }

    // Runs the fixed transcript through the whole path with both event targets attached. An empty
    // result covers a skipped, blocked or failed refinement alike, so tests tell these apart by
    // request counts and logs.
    std::optional<PostProcessOutput> run(const settings::AppSettings& settings,
                                         PostProcessInput input = {}) {
        return post_process_transcript({client_, platform_, secrets_, &targets_}, input, settings,
                                       kTranscript);
    }
    // Unlike run, this keeps the Refined value, whose failure sentence says why there is no
    // output.
    Refined refine(const settings::AppSettings& settings, std::string_view transcript) {
        return refine_transcript({client_, platform_, secrets_, &targets_}, {}, settings,
                                 transcript);
    }
    // Returns every chat request since the server started. Tests that loop over cases on server_
    // must therefore compare against an earlier count.
    std::vector<test::ReceivedRequest> chats() const { return server_.requests("POST", kChat); }
    // Reads the payloads in order of arrival from all_ alone; the overlay recorder has to be
    // checked separately.
    std::vector<nlohmann::json> statuses() const { return all_.payloads("post-process-status"); }

    test::TempHome home_;
    FakeHttpServer server_;
    ProviderLlmClient client_;
    BridgePlatformLanguageModel platform_;
    secrets::MemorySecretStore secrets_;
    test::EventRecorder all_;
    test::EventRecorder overlay_;
    // Holds the addresses of the two recorders above, so clearing a recorder between cases keeps
    // the targets valid.
    PostProcessEventTargets targets_{&all_, &overlay_};
};

// Checks that the privacy rule is settled from the provider's address before a request goes out: a
// blocked provider yields no output, no request on the fake and one warning.
TEST_F(PostProcessProviderTest, LocalPrivacyDecidesBeforeAnyConnection) {
    server_.on("POST", kChat, answer("Hello there my friend."));
    struct Case {
        const char* name;
        PostProcessProvider chosen;
        bool privacy;
        std::size_t requests;
        bool refined;
    };
    // The first and fourth rows use the same address and differ in the privacy flag alone, which
    // shows that the flag, not the address, stops the first. The third row shows that loopback
    // still works with the flag on.
    const Case cases[] = {
        {"IPv4-mapped loopback counts as remote", provider("openai", remote_url(server_)), true, 0,
         false},
        {"private network address", provider("lan", "http://192.168.1.5:8080/v1"), true, 0, false},
        {"127.0.0.1 is local", provider("custom", local_url(server_)), true, 1, true},
        {"remote without privacy mode", provider("openai", remote_url(server_)), false, 1, true},
        // Allowed by policy; the local runtime then needs the application handle.
        {"built-in local runtime", provider("wim_dax_local", ""), true, 0, false},
    };
    // The server is shared by all rows, so each one counts its own requests by subtraction. The
    // totals run 0, 0, 1, 2, 2, which gives 0, 0, 1, 1, 0 per row.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        // The settings reference points into what settings_copy owns, so the owner has to stay
        // alive until the end of the iteration.
        auto settings_copy = refine_settings(c.chosen);
        settings::AppSettings& settings = *settings_copy;
        settings::field::local_privacy_mode(settings) = c.privacy;
        // A new capture for each row keeps a warning from an earlier one out of the count below.
        test::LogCapture logs;
        const auto output = run(settings);
        EXPECT_EQ(output.has_value(), c.refined) << c.name;
        EXPECT_EQ(chats().size() - seen, c.requests) << c.name;
        seen = chats().size();
        // Zero requests alone does not mean blocked: the built-in runtime also sends none, yet it
        // passes the rule and stops later for another reason. Excluding its id leaves just the
        // first two rows expecting the warning.
        const bool blocked = c.privacy && c.requests == 0 && c.chosen.id != "wim_dax_local";
        EXPECT_EQ(logs.count(log::Level::Warn, "Local privacy mode blocked non-local provider"),
                  blocked ? 1u : 0u)
            << c.name;
        if (c.chosen.id == "wim_dax_local") {
            EXPECT_TRUE(logs.contains("Wim Dax Local requires the running app context"));
        }
    }
}

// Follows one structured request from settings to the bytes on the wire and back. The true passed
// to provider turns structured output on, which is what puts response_format into the body.
TEST_F(PostProcessProviderTest, StructuredRequestBodyAndFencedAnswer) {
    // The fence has its language tag and the JSON on one line, with no line break between them,
    // and must still be unwrapped.
    server_.on("POST", kChat, answer("```json {\"transcription\":\"Hello there my friend.\"}```"));
    // Secrets are stored under "post_process_provider:" plus the provider id. With id openai the
    // value sk-1 must come out as a bearer token.
    ASSERT_TRUE(secrets_.set("post_process_provider:openai", "sk-1").has_value());
    const screen_context::ScreenContextSnapshot screen{.snippets = {{"Hello", 1.0f}}};
    const auto output = run(*refine_settings(provider("openai", remote_url(server_), true)),
                            {.screen_context = &screen});
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->result.final_text, "Hello there my friend.");
    // True because the screen snippet went along to an address that counts as remote.
    EXPECT_TRUE(output->result.context_impact->context_sent_externally);

    const auto sent = chats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer sk-1");
    // The ordered type keeps keys as they were sent. The plain json type sorts them by name, so
    // the order check below would compare the sorted list instead of the request.
    const auto body = nlohmann::ordered_json::parse(sent[0].body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "response_format", "max_tokens",
                                              "temperature"}));
    EXPECT_EQ(body["model"], "llama3.2");
    // Compared as text so that the order of the keys inside the schema is pinned too, along with
    // the name and strict wrapper around it.
    EXPECT_EQ(
        body["response_format"].dump(),
        R"({"type":"json_schema","json_schema":{"name":"transcription_output","strict":true,"schema":{"type":"object","properties":{"transcription":{"type":"string","description":"The cleaned and processed transcription text"}},"required":["transcription"],"additionalProperties":false}}})");
    ASSERT_EQ(body["messages"].size(), 2u);
    // The output reports the very system prompt that was sent, so callers can show or store it
    // without building it again.
    EXPECT_EQ(body["messages"][0]["content"], output->system_prompt);
    const std::string user = body["messages"][1]["content"];
    EXPECT_NE(user.find(kTranscript), std::string::npos) << user;
}

// Pins when a structured attempt is followed by a plain one. A failed request or an answer without
// a transcription leads to one second attempt without response_format; an answer with no content
// ends the refinement at once. A second attempt that fails or refuses gives no output.
TEST_F(PostProcessProviderTest, AnswersAndRetries) {
    struct Case {
        const char* name;
        std::vector<ScriptedResponse> script;
        std::optional<std::string> final_text;
        std::size_t requests;
    };
    // A refusal comes back with a normal HTTP status, so it can be told from a real answer by its
    // text alone. The 401 row shows that a failed plain attempt is not followed by a third
    // request.
    const Case cases[] = {
        {"only a text member: one plain attempt",
         {answer(R"({"text":"x"})"), answer("Hello there my friend.")},
         "Hello there my friend.",
         2},
        {"structured failure: plain attempt",
         {{.status = 500, .body = R"({"error":"down"})"}, answer("Hello there my friend.")},
         "Hello there my friend.",
         2},
        {"no content: no retry", {answer(nullptr)}, std::nullopt, 1},
        {"no choices: no retry", {{.body = R"({"choices":[]})"}}, std::nullopt, 1},
        {"plain refusal",
         {answer(R"({"text":"x"})"), answer("I'm sorry, but I can't help with that.")},
         std::nullopt,
         2},
        {"both attempts fail",
         {{.status = 500, .body = "a"}, {.status = 401, .body = "b"}},
         std::nullopt,
         2},
    };
    for (const Case& c : cases) {
        // Each row gets its own server, so its script starts at the first answer and its request
        // count at zero.
        FakeHttpServer server;
        server.on("POST", kChat, c.script);
        // The recorder belongs to the fixture and would otherwise still hold the events of the
        // previous row.
        all_.clear();
        const auto output = run(*refine_settings(provider("openai", remote_url(server), true)));
        // Turns the output into an optional string, so one comparison covers both a wrong text and
        // an output where none was expected.
        EXPECT_EQ(output ? std::optional(output->result.final_text) : std::nullopt, c.final_text)
            << c.name;
        const auto sent = server.requests("POST", kChat);
        // Has to stop the test on a mismatch, since sent[0] and sent[1] are indexed below.
        ASSERT_EQ(sent.size(), c.requests) << c.name;
        EXPECT_TRUE(nlohmann::json::parse(sent[0].body).contains("response_format")) << c.name;
        if (c.requests == 2) {
            EXPECT_FALSE(nlohmann::json::parse(sent[1].body).contains("response_format")) << c.name;
        }
        // Nothing but progress reaches the windows, whatever failed.
        for (const std::string& name : all_.names()) {
            EXPECT_TRUE(name == "post-process-status" || name == "post-process-chunk")
                << c.name << ": " << name;
        }
    }
}

// Separates a failed request from an answer with nothing in it: both leave no output, but just the
// first carries a failure sentence.
TEST_F(PostProcessProviderTest, AFailedRequestLeavesItsSentence) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<std::string> failure;
    };
    // The sentence is put together from the status code, its reason phrase and the response body,
    // here 503, "Service Unavailable" and "loading".
    const Case cases[] = {
        {"refused",
         {.status = 503, .body = "loading"},
         "API request failed with status 503 "
         "Service Unavailable: loading"},
        {"answered", answer("Hello there my friend."), std::nullopt},
        {"no content: no failure to tell", answer(nullptr), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        server.on("POST", kChat, c.response);
        const Refined refined =
            refine(*refine_settings(provider("custom", local_url(server))), kTranscript);
        EXPECT_EQ(refined.failure, c.failure);
        // The std::string makes this compare characters; two C strings would compare addresses.
        EXPECT_EQ(refined.output.has_value(), c.name == std::string("answered"));
    }
}

// The warm-up reads the openings ahead; each request a refinement sends begins with one of them
// byte for byte, whatever the transcript's route and the cleanup level, so the server's prompt
// cache holds its instructions.
TEST_F(PostProcessProviderTest, EveryRequestBeginsWithAnOpeningReadAhead) {
    server_.on("POST", kChat, answer("Hello there my friend."));
    const char* transcripts[] = {
        kTranscript,  // short, without an end: an unsure boundary
        "I went to the store yesterday and bought some bread, then I walked home in the rain.",
        "first buy the milk, second call my mother, third pay the rent, and then fix the sink.",
        "rewrite this so it sounds kind: the meeting moved to three and nobody told me about it.",
        "scratch that, I mean we meet at the north gate at noon on friday, not the south one.",
    };
    const screen_context::ScreenContextSnapshot screen{.snippets = {{"Re: Q3 plan", 0.9f}}};
    // most_openings is the upper limit for the list. It doubles from 3 to 6 with screen context
    // on, because the list is built from settings alone, before it is known whether a capture will
    // exist, and so has to serve both forms.
    struct Form {
        bool screen_context_enabled;
        const screen_context::ScreenContextSnapshot* captured;
        std::size_t most_openings;
    };
    const Form forms[] = {{false, nullptr, 3}, {true, nullptr, 6}, {true, &screen, 6}};
    for (const auto level :
         {settings::PostProcessCleanupLevel::Light, settings::PostProcessCleanupLevel::Medium,
          settings::PostProcessCleanupLevel::High}) {
        for (const Form& form : forms) {
            auto settings_copy = refine_settings(provider("custom", local_url(server_)));
            settings::AppSettings& settings = *settings_copy;
            settings::field::post_process_cleanup_level(settings) = level;
            // Requests go out under "custom" so that they reach the fake. Giving "wim_dax_local"
            // the same model name lets the openings and the requests come from one settings
            // object.
            settings::field::post_process_models(settings)["wim_dax_local"] =
                settings::field::post_process_models(settings)["custom"];
            settings::field::screen_context_enabled(settings) = form.screen_context_enabled;
            const auto openings = local_refinement_openings(settings);
            // The product is taken first, so the lower limits are 3 * 2 / 3 = 2 and 6 * 2 / 3 = 4.
            // Fewer than most_openings is accepted.
            EXPECT_GE(openings.size(), form.most_openings * 2 / 3);
            EXPECT_LE(openings.size(), form.most_openings);
            for (const char* transcript : transcripts) {
                SCOPED_TRACE(
                    fmt::format("{}, screen text {}/{}: {}", settings::to_stored_name(level),
                                form.screen_context_enabled, form.captured != nullptr, transcript));
                // server_ gathers requests over all levels, forms and transcripts, 45 in total, so
                // each pass looks at the growth by one and at the last entry.
                const std::size_t before = chats().size();
                (void)refine_transcript({client_, platform_, secrets_, &targets_},
                                        {.screen_context = form.captured}, settings, transcript);
                ASSERT_EQ(chats().size(), before + 1);
                // Plain auto copies the array out of the parsed temporary, which is gone at the
                // end of this statement.
                const auto messages = nlohmann::json::parse(chats().back().body)["messages"];
                const std::string system = messages[0]["content"];
                const std::string user = messages[1]["content"];
                // The system prompt must match as a whole and the user message just at its start,
                // since the transcript comes after the shared part. Both must hold for the same
                // opening; a match spread over two would not help the cache.
                EXPECT_TRUE(std::ranges::any_of(openings,
                                                [&](const llm::PromptOpening& opening) {
                                                    return opening.system_prompt == system &&
                                                           user.starts_with(opening.user_message);
                                                }))
                    << system << "\n---\n"
                    << user;
            }
        }
    }
    auto raw_copy = refine_settings(provider("custom", local_url(server_)));
    settings::AppSettings& raw = *raw_copy;
    settings::field::post_process_cleanup_level(raw) = settings::PostProcessCleanupLevel::Raw;
    // A model is set here as well, so the empty list below follows from the Raw level and not from
    // an absent model.
    settings::field::post_process_models(raw)["wim_dax_local"] = "llama3.2";
    EXPECT_TRUE(local_refinement_openings(raw).empty()) << "raw text asks for no refinement";
}

// A secret store that cannot be read costs the key, not the refinement: the request goes out with
// both key headers empty and one warning names the provider and the cause.
TEST_F(PostProcessProviderTest, UnreadableKeyStillSendsWithoutOne) {
    server_.on("POST", kChat, answer("Hello there my friend."));
    secrets_.fail_with("The keyring is locked.");
    test::LogCapture logs;
    ASSERT_TRUE(run(*refine_settings(provider("anthropic", local_url(server_)))).has_value());
    ASSERT_EQ(chats().size(), 1u);
    EXPECT_EQ(chats()[0].header("authorization"), "");
    EXPECT_EQ(chats()[0].header("x-api-key"), "");
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Failed to load secure post-process API key for provider 'anthropic': "
                         "The keyring is locked."),
              1u);
}

// Each request is framed by its own "streaming" and "complete" pair, so a refinement with a second
// attempt shows two pairs. Both recorders must see the same sequence.
TEST_F(PostProcessProviderTest, ProgressFollowsEachRequest) {
    // The first answer is valid JSON without a transcription, which forces the plain attempt and
    // with it the second round of events.
    server_.on("POST", kChat, {answer(R"({"text":1})"), answer("Hello there my friend.")});
    ASSERT_TRUE(run(*refine_settings(provider("openai", remote_url(server_), true))).has_value());
    const std::vector<std::string> twice = {"post-process-status", "post-process-chunk",
                                            "post-process-status", "post-process-status",
                                            "post-process-chunk",  "post-process-status"};
    EXPECT_EQ(all_.names(), twice);
    EXPECT_EQ(overlay_.names(), twice);
    EXPECT_EQ(statuses(),
              (std::vector<nlohmann::json>{"streaming", "complete", "streaming", "complete"}));
    // Chunks are passed on before the answer is judged, so the text of the rejected first attempt
    // also reaches the windows.
    EXPECT_EQ(all_.payloads("post-process-chunk"),
              (std::vector<nlohmann::json>{R"({"text":1})", "Hello there my friend."}));

    // The service goes away in the middle of its answer.
    FakeHttpServer dropping;
    // The body has 11 bytes while 4096 are announced, so the connection ends before the client has
    // what it was promised and the request fails.
    dropping.on("POST", kChat, ScriptedResponse{.body = R"({"choices":)", .declared_length = 4096});
    all_.clear();
    EXPECT_FALSE(run(*refine_settings(provider("custom", local_url(dropping)))).has_value());
    // "complete" marks the end of a request, not its success. A window that waits for it is
    // released after a broken connection too.
    EXPECT_EQ(statuses(), (std::vector<nlohmann::json>{"streaming", "complete"}));
    EXPECT_TRUE(all_.payloads("post-process-chunk").empty());
}

// The on-device model behind the platform bridge, scripted per case.
struct BridgeScript {
    // A value of 1 lets calls through and 0 makes the model unavailable.
    int available = 1;
    std::optional<std::string> text;  // none: a failure record
    std::vector<std::pair<std::string, std::string>> calls;
};
// The bridge functions have no parameter for context, so script and recorded calls have to live in
// a global. Each case must reset it before it runs.
BridgeScript g_bridge;

// Returns a record in the form the bridge hands over: status 1 with text, or status 0 with an
// error. The record and its strings come from calloc and strdup because scripted_free gives them
// back with free.
AppleLLMResponse* scripted_process(const char* system_prompt, const char* text, std::int32_t) {
    // The pointers are copied into strings right away, so the record of calls does not depend on
    // how long the caller keeps its buffers.
    g_bridge.calls.emplace_back(system_prompt, text);
    auto* response = static_cast<AppleLLMResponse*>(std::calloc(1, sizeof(AppleLLMResponse)));
    response->status = g_bridge.text ? 1 : 0;
    response->text = g_bridge.text ? strdup(g_bridge.text->c_str()) : nullptr;
    response->error = g_bridge.text ? nullptr : strdup("The model declined.");
    return response;
}
// The strings go first, as they can no longer be reached once the record is freed. One of the two
// is null each time, which free accepts.
void scripted_free(AppleLLMResponse* response) {
    std::free(response->text);
    std::free(response->error);
    std::free(response);
}

// Starts from the system bridge and replaces the three functions that this test drives; anything
// else in it stays as the platform supplies it.
llm::PlatformBridge scripted_bridge() {
    llm::PlatformBridge bridge = llm::system_platform_bridge();
    // Reads the global at the time of the call, so a bridge built once before the loop follows the
    // script of each case.
    bridge.is_apple_intelligence_available = [] { return std::int32_t{g_bridge.available}; };
    bridge.process_text_with_system_prompt_apple = scripted_process;
    bridge.free_apple_llm_response = scripted_free;
    return bridge;
}

TEST(PostProcess, OnDeviceModelThroughTheBridge) {
    struct Case {
        const char* name;
        int available;
        std::optional<std::string> text;
        bool fallback_on;
        std::optional<std::string> final_text;
        std::size_t chunks;
    };
    // The three zero-width characters leave nothing once removed, so that row counts as a failure,
    // falls back to the raw text and sends no chunk. In the last row "unused" would show up in the
    // result if the model were called in spite of being unavailable.
    const Case cases[] = {
        {"answers", 1, "Hello there my friend.", true, "Hello there my friend.", 1},
        {"fails, fallback on", 1, std::nullopt, true, "um hello there my friend", 0},
        {"fails, fallback off", 1, std::nullopt, false, std::nullopt, 0},
        {"zero-width only", 1, "\u200B\u200D\uFEFF", true, "um hello there my friend", 0},
        {"unavailable", 0, "unused", true, "um hello there my friend", 0},
    };
    const llm::PlatformBridge bridge = scripted_bridge();
    for (const Case& c : cases) {
        // Assigning a whole new script also empties calls, which the size check below relies on.
        g_bridge = {.available = c.available, .text = c.text};
        ProviderLlmClient client;
        BridgePlatformLanguageModel platform(bridge);
        secrets::MemorySecretStore secrets;
        test::EventRecorder events;
        // The second target is null: progress can be sent without an overlay.
        const PostProcessEventTargets targets{&events, nullptr};
        auto settings_copy = refine_settings(provider("apple_intelligence", ""));
        settings::AppSettings& settings = *settings_copy;
        settings::field::fallback_to_raw_on_failure(settings) = c.fallback_on;
        const auto output = post_process_transcript({client, platform, secrets, &targets}, {},
                                                    settings, kTranscript);
        EXPECT_EQ(output ? std::optional(output->result.final_text) : std::nullopt, c.final_text)
            << c.name;
        if (output) {
            EXPECT_EQ(output->result.applied_tone_id, std::nullopt) << c.name;
        }
        ASSERT_EQ(g_bridge.calls.size(), c.available == 1 ? 1u : 0u) << c.name;
        // No call was recorded here, so calls[0] must not be touched. An unavailable model also
        // stays silent, with no "thinking" status.
        if (c.available != 1) {
            EXPECT_TRUE(events.events().empty()) << c.name;
            continue;
        }
        // The instructions go in as the system prompt, the transcript as the text.
        EXPECT_NE(g_bridge.calls[0].first.find("Preserve meaning"), std::string::npos) << c.name;
        EXPECT_NE(g_bridge.calls[0].second.find(kTranscript), std::string::npos) << c.name;
        const auto statuses = events.payloads("post-process-status");
        // The on-device model reports "thinking" where the chat path reports "streaming", and
        // "complete" follows even when the model declined.
        EXPECT_EQ(statuses, (std::vector<nlohmann::json>{"thinking", "complete"})) << c.name;
        EXPECT_EQ(events.payloads("post-process-chunk").size(), c.chunks) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::actions
