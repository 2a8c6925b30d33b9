// The text transforms through the real provider client against a fake OpenAI-compatible
// service, and through a scripted on-device model.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/llm_providers.h"
#include "platform/secrets/memory_secret_store.h"
#include "reader/reader_transforms.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

using nlohmann::json;
using wim_dax::test::FakeHttpServer;
using wim_dax::test::ScriptedResponse;

// The fixture's provider address already ends in /v1, so the client adds only the rest of this
// path.
constexpr const char* kChat = "/v1/chat/completions";

// Echoes the token limit and the start of both strings, so a test can tell from the answer which
// text arrived as the instructions and which as the input.
class ScriptedPlatformModel final : public llm::PlatformLanguageModel {
public:
    int is_apple_intelligence_available() override { return 1; }
    std::expected<std::string, std::string> run_apple_llm(const std::string& instructions,
                                                          const std::string& text,
                                                          int token_limit) override {
        return "on-device(" + std::to_string(token_limit) + "): " + instructions.substr(0, 10) +
               "|" + text.substr(0, 9);
    }
};

// Wraps one message as the only entry of "choices", the shape of a chat completion reply. The
// caller passes the whole message, so it can also leave out "content".
ScriptedResponse answer(const json& message) {
    return {.body = json{{"choices", {{{"message", message}}}}}.dump()};
}

// Members are built in the order they are declared, before the constructor's body runs, and
// destroyed in reverse. The home therefore exists before the settings service and outlives it, and
// services_ comes last because it copies settings_ and platform_.
class ReaderTransforms : public testing::Test {
protected:
    ReaderTransforms() {
        // A proxy taken over from the environment could catch the requests meant for the local
        // server.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            home_.unset_env(name);
        }
        choose("custom", server_.base_url() + "/v1", "test-model");
    }

    // Reads a copy of the settings, changes it and writes it back. An id that matches no listed
    // provider is still stored, but the address then goes nowhere. Privacy mode is written each
    // time, so a call without the last argument turns it off again.
    void choose(const std::string& id, const std::string& base_url, const std::string& model,
                bool privacy = false) {
        auto settings = settings::read_copy(*settings_);
        settings::field::post_process_provider_id(*settings) = id;
        for (auto& provider : settings::field::post_process_providers(*settings)) {
            if (provider.id == id) {
                provider.base_url = base_url;
            }
        }
        settings::field::post_process_models(*settings)[id] = model;
        settings::field::local_privacy_mode(*settings) = privacy;
        settings::write_copy(*settings_, settings);
    }

    std::expected<std::string, std::string> transform(const std::string& text,
                                                      const std::string& task) {
        return reader_transform_text(services_, text, task);
    }

    wim_dax::test::TempHome home_;
    FakeHttpServer server_;
    std::shared_ptr<settings::SettingsService> settings_ =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = settings::default_settings_store_path,
            .secrets = std::make_shared<secrets::MemorySecretStore>()});
    std::shared_ptr<llm::PlatformLanguageModel> platform_ =
        std::make_shared<ScriptedPlatformModel>();
    // Shares the settings service with the fixture, so a later choose() takes effect without
    // building the services again. Its secret store is a separate one from the store inside the
    // settings service.
    ReaderTransformServices services_{.settings = settings_,
                                      .llm = std::make_shared<actions::ProviderLlmClient>(),
                                      .platform_llm = platform_,
                                      .secrets = std::make_shared<secrets::MemorySecretStore>()};
};

// The prompts are compared in full, so any change of wording has to be made here too. The document
// follows under its own heading with the outer white space removed: "  The text.\n" is sent as
// "The text."
TEST_F(ReaderTransforms, EachTaskSendsItsCombinedPrompt) {
    server_.on("POST", kChat, answer({{"content", "Done."}}));
    const std::pair<const char*, const char*> tasks[] = {
        {"summarize",
         "You are a precise summarizer. Produce a faithful, well-organized summary "
         "and return only the summary.\n\nSummarize the following document into a "
         "clear overview of the key points, using short paragraphs or bullet points."},
        {"cleanup",
         "You tidy up extracted document text so it reads naturally aloud. Return only "
         "the cleaned text.\n\nClean up the following extracted text: repair broken "
         "line breaks, hyphenation, and spacing, and drop stray page numbers or "
         "artifacts. Preserve all wording and meaning."},
        {"notes",
         "You convert documents into structured study notes. Return only the notes.\n\n"
         "Turn the following document into structured notes with clear headings and "
         "concise bullet points."},
        {"action_items",
         "You extract concrete action items from documents. Return only a bulleted list.\n\n"
         "Extract the concrete action items, tasks, or follow-ups from the following document as "
         "a bulleted list. If there are none, say there are no action items."},
    };
    for (const auto& [task, head] : tasks) {
        ASSERT_EQ(transform("  The text.\n", task), "Done.") << task;
        // The server keeps the requests of earlier tasks as well, so the last one belongs to this
        // task. The prompt and the document travel together in its last message.
        const auto sent = json::parse(server_.requests("POST", kChat).back().body);
        EXPECT_EQ(sent["model"], "test-model");
        const auto& messages = sent["messages"];
        EXPECT_EQ(messages.back()["content"], std::string(head) + "\n\nDocument:\nThe text.");
    }
}

// Text of exactly 24,000 characters goes out unchanged and without a note. With one accented
// letter more, that letter is dropped whole, although it takes two bytes in UTF-8, and the note
// about the cut is added.
TEST_F(ReaderTransforms, LongTextIsCutAtTheLimit) {
    server_.on("POST", kChat, answer({{"content", "ok"}}));
    const std::string exact(24'000, 'x');
    ASSERT_TRUE(transform(exact, "notes"));
    auto content = json::parse(server_.requests("POST", kChat).back().body)["messages"]
                       .back()["content"]
                       .get<std::string>();
    EXPECT_TRUE(content.ends_with("Document:\n" + exact));
    ASSERT_TRUE(transform(exact + "\u00e9", "notes"));
    content = json::parse(server_.requests("POST", kChat).back().body)["messages"]
                  .back()["content"]
                  .get<std::string>();
    EXPECT_TRUE(content.ends_with("Document:\n" + exact + "\n\n[Document truncated for length.]"));
}

TEST_F(ReaderTransforms, RefusalsAndFailures) {
    // The text is checked before the task: "x" is no known task either, yet the complaint is about
    // the missing text. The next two lines show that task names must match exactly, in case and in
    // spacing.
    EXPECT_EQ(transform(" \n \n", "x").error(), "There is no document text to transform.");
    EXPECT_EQ(transform("a", "Summarize").error(), "Unknown Reader transform task: Summarize");
    EXPECT_EQ(transform("a", "summarize ").error(), "Unknown Reader transform task: summarize ");

    // A model name of nothing but spaces counts as no selection. The message uses the provider's
    // display name, Custom, and not its id.
    choose("custom", server_.base_url() + "/v1", "   ");
    EXPECT_EQ(transform("a", "notes").error(),
              "No model is selected for Custom. Pick a model under Settings → Models & AI.");

    auto settings = settings::read_copy(*settings_);
    // An id that matches no provider in the list is reported as if none were configured.
    settings::field::post_process_provider_id(*settings) = "nowhere";
    settings::write_copy(*settings_, settings);
    EXPECT_EQ(transform("a", "notes").error(),
              "No AI provider is configured. Choose a provider and model under Settings → Models "
              "& AI.");

    choose("custom", server_.base_url() + "/v1", "test-model");
    // The answers are served in order, one for each transform below, so the two calls cannot be
    // swapped. A retry after the status 500 would use up the second answer and turn the first
    // error into the wrong one.
    server_.on("POST", kChat,
               std::vector<ScriptedResponse>{{.status = 500, .body = "{\"error\": \"down\"}"},
                                             answer({{"role", "assistant"}})});
    EXPECT_TRUE(transform("a", "notes").error().starts_with("AI request failed: "));
    EXPECT_EQ(transform("a", "notes").error(), "The AI provider returned an empty response.");
}

TEST_F(ReaderTransforms, LocalPrivacyAllowsOnlyLocalProviders) {
    server_.on("POST", kChat, answer({{"content", "local"}}));
    choose("custom", "https://api.example.com/v1", "m", true);
    EXPECT_EQ(transform("a", "notes").error(),
              "Local privacy mode is on. Choose a local AI provider to transform documents.");
    EXPECT_TRUE(server_.requests().empty());
    // Nothing needs to listen at these addresses. The test only rules out the privacy refusal, so
    // a connection error is as good as an answer, and either text is compared.
    for (const std::string url : {"http://127.0.0.1:1234/v1", "http://localhost:11434"}) {
        choose("custom", url, "m", true);
        const auto got = transform("a", "notes");
        EXPECT_NE(got ? *got : got.error(),
                  "Local privacy mode is on. Choose a local AI provider to transform documents.")
            << url;
    }
    // The fake server has a local address itself, so here the request goes all the way through.
    choose("custom", server_.base_url() + "/v1", "m", true);
    EXPECT_EQ(transform("a", "notes"), "local");

    // This provider counts as local by its id, so the remote address does not matter, and neither
    // does the empty model name. The answer shows the split: "You are a " is the first 10
    // characters of the instructions, and "Summarize" the first 9 of the input, which starts with
    // the task's request and not with the document.
    choose("apple_intelligence", "https://remote.example.com", "", true);
    EXPECT_EQ(transform(" Document words ", "summarize"), "on-device(0): You are a |Summarize");
    choose("wim_dax_local", "https://remote.example.com", "", true);
    EXPECT_NE(transform("a", "notes").error(),
              "Local privacy mode is on. Choose a local AI provider to transform documents.");
}

TEST_F(ReaderTransforms, TheRealOnDeviceModelAnswersUnavailableHere) {
    choose("apple_intelligence", "", "");
    services_.platform_llm = std::make_shared<actions::BridgePlatformLanguageModel>();
    // The expected message comes from a direct call, so its wording is not fixed here. The
    // transform must pass it on unchanged, without the prefix that a failed provider request gets.
    const auto expected = actions::BridgePlatformLanguageModel().run_apple_llm("s", "t", 0);
    ASSERT_FALSE(expected);
    EXPECT_EQ(transform("a", "notes").error(), expected.error());
}

}  // namespace
}  // namespace wim_dax::reader
