#include <fmt/core.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "actions/llm_providers.h"
#include "actions/selection_rewrite.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/cloud_selection_rewrite_allowed.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"

namespace wim_dax::actions {
namespace {

using settings::PostProcessProvider;

// Records each llm_chat call before answering, so a test can script the reply first and count the
// requests afterwards. An empty call list is the proof that a rewrite was refused before the
// provider was contacted.
class RewritingLlm final : public llm::LlmClient {
public:
    // A rewrite that went through this entry point would get an error instead of passing without a
    // recorded call.
    llm::LlmChatResult llm_chat_dispatch(llm::LlmChatRequest) override {
        return std::unexpected("unused");
    }
    llm::LlmChatResult llm_chat(const PostProcessProvider& provider, const std::string& key,
                                const std::string& model, const std::string& prompt) override {
        calls.push_back({provider.id, key, model, prompt});
        return answer;
    }
    struct Call {
        std::string provider, key, model, prompt;
    };
    std::vector<Call> calls;
    // The result has three outcomes that the tests keep apart: a text, an empty optional for a
    // reply without content, and an unexpected for a failed request. The explicit std::optional
    // chooses the first.
    llm::LlmChatResult answer = std::optional<std::string>("Dear team, thank you.");
};

// Keeps the instructions and text of the latest call only; a second rewrite overwrites them, so a
// test has to read them between calls.
class OnDeviceModel final : public llm::PlatformLanguageModel {
public:
    int is_apple_intelligence_available() override { return 1; }
    std::expected<std::string, std::string> run_apple_llm(const std::string& instructions,
                                                          const std::string& text, int) override {
        seen = {instructions, text};
        return answer;
    }
    std::pair<std::string, std::string> seen;
    // The reply starts with an invisible zero-width space on purpose.
    // OnDeviceModelNeedsNoModelEntry expects the plain "Formal text.", which shows that the
    // rewrite strips it.
    std::expected<std::string, std::string> answer = "\u200BFormal text.";
};

struct Harness {
    RewritingLlm llm;
    OnDeviceModel platform;
    secrets::MemorySecretStore secrets;
    test::EventRecorder events;
    // The spoken instructions carry blanks in current_text, and the prompt is expected to hold
    // them trimmed. paste_text starts out filled, so finding it empty after a failure means the
    // rewrite cleared it.
    SelectionRewriteRun run{.selection = "hey guys thx",
                            .capture_kind = 0,
                            .current_text = "  make this more formal ",
                            .paste_text = "make this more formal"};

    // An empty result says only that there is no text to use; whether a reason was reported has to
    // be read from errors().
    std::optional<std::string> rewrite(const settings::AppSettings& settings) {
        return rewrite_selection_in_pipeline({llm, platform, secrets, events}, settings, run);
    }
    // Returns the whole list of payloads, so comparing it with a one-element vector also catches
    // an error that is reported twice.
    std::vector<nlohmann::json> errors() const { return events.payloads("rewrite-error"); }
};

settings::SettingsCopy with_provider(PostProcessProvider provider) {
    settings::SettingsCopy copy;
    settings::AppSettings& settings = *copy;
    settings::field::post_process_provider_id(settings) = provider.id;
    settings::field::post_process_models(settings) = {{provider.id, "gpt-x"}};
    // The move has to come last, because the selected id and the key of the model entry are both
    // read from provider.id above.
    settings::field::post_process_providers(settings) = {std::move(provider)};
    return copy;
}

// Counts as a cloud provider in PrivacyMatrix although its address belongs to a private network:
// being on the local network does not make a provider local.
const PostProcessProvider kCloud{
    .id = "openai", .label = "OpenAI", .base_url = "http://192.168.1.5:8080/v1"};
// The loopback address makes this the local provider of the tests, allowed with privacy mode on or
// off and for both capture kinds.
const PostProcessProvider kLoopback{
    .id = "ollama", .label = "Ollama", .base_url = "http://127.0.0.1:11434/v1"};

TEST(SelectionRewrite, NothingSelected) {
    Harness h;
    // Whitespace alone counts as no selection.
    h.run.selection = " \n ";
    EXPECT_EQ(h.rewrite(*with_provider(kLoopback)), std::nullopt);
    EXPECT_EQ(h.errors(), std::vector<nlohmann::json>{
                              "No text selection was captured when dictation started."});
    // paste_text held the spoken instructions before the call. If it survived the refusal, those
    // instructions could be pasted as though they were the rewritten text.
    EXPECT_FALSE(h.run.paste_text.has_value());
    EXPECT_TRUE(h.llm.calls.empty());
}

TEST(SelectionRewrite, PrivacyMatrix) {
    struct Case {
        bool local_privacy;
        bool local_provider;
        int capture_kind;
        std::optional<std::string> error;
    };
    const std::string blocked = "Local privacy mode blocked cloud rewrite provider";
    const std::string disabled =
        "Cloud selection rewrite is disabled in Settings (requires explicit enablement)";
    // All eight combinations of the three inputs. A local provider passes every time. With privacy
    // mode on, a cloud provider is refused for both capture kinds; with it off, only kind 1 is
    // refused, and with a different message, so the privacy check takes precedence when both
    // reasons apply.
    const Case cases[] = {
        {true, true, 0, std::nullopt},   {true, true, 1, std::nullopt},
        {true, false, 0, blocked},       {true, false, 1, blocked},
        {false, true, 0, std::nullopt},  {false, true, 1, std::nullopt},
        {false, false, 0, std::nullopt}, {false, false, 1, disabled},
    };
    for (const Case& c : cases) {
        Harness h;
        h.run.capture_kind = c.capture_kind;
        auto settings_copy = with_provider(c.local_provider ? kLoopback : kCloud);
        settings::AppSettings& settings = *settings_copy;
        settings::field::local_privacy_mode(settings) = c.local_privacy;
        const auto result = h.rewrite(settings);
        // Every row shares the same expectations, so the inputs are spelled out to tell which row
        // failed.
        const std::string name = fmt::format("privacy {} local {} kind {}", c.local_privacy,
                                             c.local_provider, c.capture_kind);
        EXPECT_EQ(result.has_value(), !c.error) << name;
        EXPECT_EQ(h.errors(),
                  c.error ? std::vector<nlohmann::json>{*c.error} : std::vector<nlohmann::json>{})
            << name;
        // A refused rewrite must not reach the client at all: an error reported after the request
        // would already have sent the selection out.
        EXPECT_EQ(h.llm.calls.size(), c.error ? 0u : 1u) << name;
    }
    // Repeats the last row of the table, a cloud provider with capture kind 1, and changes only
    // the explicit permission, which turns the refusal into a rewrite.
    Harness allowed;
    allowed.run.capture_kind = 1;
    auto settings_copy = with_provider(kCloud);
    settings::AppSettings& settings = *settings_copy;
    settings::field::cloud_selection_rewrite_allowed(settings) = true;
    EXPECT_TRUE(allowed.rewrite(settings).has_value());
}

TEST(SelectionRewrite, RewritesAndReportsFailures) {
    struct Case {
        const char* name;
        llm::LlmChatResult answer;
        bool with_model;
        std::optional<std::string> result;
        std::optional<std::string> error;
    };
    // The first reply comes wrapped in quotation marks and the result has none, so quotes around
    // the whole text are removed. A refusal and a fenced block are rejected outright rather than
    // cleaned up, and a reply without content has its own message, different from the one for
    // unusable text.
    const Case cases[] = {
        {"rewritten", std::optional<std::string>("\"Dear team, thank you.\""), true,
         "Dear team, thank you.", std::nullopt},
        {"no model", std::optional<std::string>("x"), false, std::nullopt,
         "Selection editing is unavailable because no model is configured for 'Ollama'. Choose "
         "a rewrite model or turn off Edit selected text with the main shortcut."},
        {"error", std::unexpected("HTTP 401"), true, std::nullopt,
         "Selection editing failed: HTTP 401"},
        {"no content", std::optional<std::string>(), true, std::nullopt,
         "Selection editing returned no text. Nothing was replaced."},
        {"refusal", std::optional<std::string>("I'm sorry, but I cannot do that."), true,
         std::nullopt, "Selection editing returned no usable text. Nothing was replaced."},
        {"code fence", std::optional<std::string>("```\nDear team\n```"), true, std::nullopt,
         "Selection editing returned no usable text. Nothing was replaced."},
    };
    for (const Case& c : cases) {
        Harness h;
        h.llm.answer = c.answer;
        auto settings_copy = with_provider(kLoopback);
        settings::AppSettings& settings = *settings_copy;
        if (!c.with_model) {
            // A model name made of blanks is treated like no model. The reply "x" scripted for
            // this row would otherwise come back as the result.
            settings::field::post_process_models(settings)["ollama"] = "  ";
        }
        EXPECT_EQ(h.rewrite(settings), c.result) << c.name;
        EXPECT_EQ(h.errors(),
                  c.error ? std::vector<nlohmann::json>{*c.error} : std::vector<nlohmann::json>{})
            << c.name;
        // paste_text must follow the result in both directions: filled after a rewrite and cleared
        // after each failure.
        EXPECT_EQ(h.run.paste_text.has_value(), c.result.has_value()) << c.name;
        if (c.result) {
            EXPECT_EQ(h.run.current_text, *c.result);
            EXPECT_EQ(h.run.post_processed_text, *c.result);
            // An ASSERT, because the checks below index the first call.
            ASSERT_EQ(h.llm.calls.size(), 1u);
            // The selection goes in unchanged, while the instructions appear without the blanks
            // they have in current_text.
            EXPECT_EQ(h.llm.calls[0].prompt,
                      "Rewrite the selected text based on the spoken instructions. Return only "
                      "the rewritten text.\n\nSpoken instructions:\nmake this more "
                      "formal\n\nSelected text:\nhey guys thx");
            EXPECT_EQ(h.llm.calls[0].key, "");
            EXPECT_EQ(h.llm.calls[0].model, "gpt-x");
        }
    }
}

// Covers what the recording client cannot: the request body as it is sent, and the way HTTP
// replies turn into the outcomes tested above.
TEST(SelectionRewrite, ThroughTheProviderClient) {
    struct Case {
        const char* name;
        std::string provider_id;
        test::ScriptedResponse response;
        std::optional<std::string> result;
        std::optional<std::string> error;
    };
    // Builds a chat completion reply with a single choice. Passing nullptr yields a JSON null as
    // content, which has to be read as a reply without text and not as a failed request.
    const auto content = [](const nlohmann::json& text) {
        return test::ScriptedResponse{
            .body = nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}}.dump()};
    };
    // For the refused key, both the status and the raw body must show up in the reported error.
    // The last row scripts a usable reply that is never fetched, because that provider fails
    // before any request is made.
    const Case cases[] = {
        {"rewritten", "custom", content("Dear team, thank you."), "Dear team, thank you.",
         std::nullopt},
        {"refused key",
         "custom",
         {.status = 401, .body = R"({"error":"bad key"})"},
         std::nullopt,
         R"(Selection editing failed: API request failed with status 401 Unauthorized: {"error":"bad key"})"},
        {"no content", "custom", content(nullptr), std::nullopt,
         "Selection editing returned no text. Nothing was replaced."},
        {"local runtime without the application", "wim_dax_local", content("x"), std::nullopt,
         "Selection editing failed: Wim Dax Local requires the running app context to resolve "
         "its managed model store."},
    };
    for (const Case& c : cases) {
        test::FakeHttpServer server;
        server.on("POST", "/v1/chat/completions", c.response);
        ProviderLlmClient client;
        BridgePlatformLanguageModel platform;
        secrets::MemorySecretStore secrets;
        test::EventRecorder events;
        SelectionRewriteRun run{.selection = "hey guys thx", .current_text = "make this formal"};
        const auto result = rewrite_selection_in_pipeline(
            {client, platform, secrets, events},
            *with_provider({.id = c.provider_id, .base_url = server.base_url() + "/v1"}), run);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(events.payloads("rewrite-error"),
                  c.error ? std::vector<nlohmann::json>{*c.error} : std::vector<nlohmann::json>{})
            << c.name;
        const auto sent = server.requests("POST", "/v1/chat/completions");
        // Only the custom provider goes over HTTP. The count is asserted so that the first request
        // can be parsed below.
        ASSERT_EQ(sent.size(), c.provider_id == "custom" ? 1u : 0u) << c.name;
        if (!sent.empty()) {
            const auto body = nlohmann::json::parse(sent[0].body);
            // Instructions and selection travel together in one message, with no separate system
            // message.
            ASSERT_EQ(body["messages"].size(), 1u) << c.name;
            EXPECT_EQ(body["messages"][0]["content"],
                      "Rewrite the selected text based on the spoken instructions. Return only "
                      "the rewritten text.\n\nSpoken instructions:\nmake this formal\n\n"
                      "Selected text:\nhey guys thx");
            EXPECT_EQ(body["model"], "gpt-x");
        }
    }
}

TEST(SelectionRewrite, OnDeviceModelNeedsNoModelEntry) {
    Harness h;
    auto settings_copy = with_provider({.id = "apple_intelligence", .label = "Apple"});
    settings::AppSettings& settings = *settings_copy;
    // A provider reached over HTTP fails without a model entry; the on-device model has to work
    // without one.
    settings::field::post_process_models(settings).clear();
    // Privacy mode must let this provider through although it has no base URL that could mark it
    // as local.
    settings::field::local_privacy_mode(settings) = true;
    EXPECT_EQ(h.rewrite(settings), "Formal text.");
    EXPECT_EQ(h.platform.seen.first,
              "You are a local writing assistant. Rewrite the provided text based on spoken "
              "instructions while preserving factual meaning. Return only the rewritten text with "
              "no explanations.");
    // Unlike a failed HTTP provider, a failing on-device model gives no result and reports
    // nothing.
    h.platform.answer = std::unexpected("Null response from Apple LLM");
    EXPECT_EQ(h.rewrite(settings), std::nullopt);
    EXPECT_TRUE(h.errors().empty());

    Harness missing;
    // The selected id now matches no entry in the provider list. This ends without an error event
    // too, yet paste_text must still be cleared.
    settings::field::post_process_provider_id(settings) = "gone";
    EXPECT_EQ(missing.rewrite(settings), std::nullopt);
    EXPECT_TRUE(missing.errors().empty());
    EXPECT_FALSE(missing.run.paste_text.has_value());
}

}  // namespace
}  // namespace wim_dax::actions
