// The language-model bridge: the real one reports no model; a scripted model shows the steps
// of a request (structured answer, plain retry, word cap).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "llm/platform_calls.h"
#include "platform/native_bridge/apple_intelligence.h"
#include "platform/native_bridge/system_language_model.h"

namespace wim_dax::platform::native_bridge {
namespace {

// What the scripted model is to answer and what it was asked, in one place. The model and its
// session hold references to it, so it must outlive both; the test reads it after the request is
// over.
struct Script {
    std::expected<std::string, std::string> structured = std::unexpected("no structure");
    std::expected<std::string, std::string> plain = std::unexpected("no plain text");
    bool throws = false;
    // A marker that differs from the empty string, so a session opened with empty instructions can
    // be told from no session at all.
    std::string instructions = "(no session)";
    std::string prompt;
};

class ScriptedSession final : public LanguageModelSession {
public:
    explicit ScriptedSession(Script& script) : script_(script) {}
    std::expected<std::string, std::string> respond_structured(std::string_view prompt) override {
        // Recorded before the throw, so the prompt can be checked in the throwing case as well.
        script_.prompt = prompt;
        if (script_.throws) {
            throw std::runtime_error("the model broke down");
        }
        return script_.structured;
    }
    // The prompt of the plain retry is not recorded, so the script's prompt is the one the
    // structured request got.
    std::expected<std::string, std::string> respond_plain(std::string_view) override {
        return script_.plain;
    }

private:
    Script& script_;
};

class ScriptedModel final : public SystemLanguageModel {
public:
    explicit ScriptedModel(Script& script) : script_(script) {}
    bool available() override { return true; }
    // Overwrites the marker in the script, which is how a test sees that a session was opened.
    std::unique_ptr<LanguageModelSession> open_session(std::string_view instructions) override {
        script_.instructions = instructions;
        return std::make_unique<ScriptedSession>(script_);
    }

private:
    Script& script_;
};

// Owned copies of a response's fields, with null turned into an empty string, so they stay usable
// after the response is freed.
struct Answer {
    std::int32_t status;
    std::string text;
    std::string error;
};

// Runs one request against the script and returns its outcome. The response belongs to the caller,
// so it is copied first and then released.
Answer ask(Script& script, const char* system_prompt, std::int32_t max_tokens) {
    ScriptedModel model(script);
    AppleLLMResponse* response =
        process_text_with_model(&model, system_prompt, "the input", max_tokens);
    Answer answer{response->status, response->text != nullptr ? response->text : "",
                  response->error != nullptr ? response->error : ""};
    // Text and error exclude each other: a success has a null error, a failure a null text. The
    // copy above can't show this, since it turns null into an empty string.
    EXPECT_TRUE(response->status == 1 ? response->error == nullptr : response->text == nullptr);
    free_apple_llm_response(response);
    return answer;
}

// Without a model the request fails at once, and the adapter passes the same message on as its
// error.
TEST(AppleIntelligenceBridge, RealBridgeHasNoModel) {
    EXPECT_EQ(is_apple_intelligence_available(), 0);
    AppleLLMResponse* response = process_text_with_system_prompt_apple("sys", "text", 0);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->text, nullptr);
    EXPECT_STREQ(response->error, "Apple Intelligence is not currently available on this device.");
    free_apple_llm_response(response);
    const auto through_adapter = llm::run_apple_llm("sys", "text", 800);
    ASSERT_FALSE(through_adapter);
    EXPECT_EQ(through_adapter.error(),
              "Apple Intelligence is not currently available on this device.");
}

// The plain answer is asked for when the structured one fails, and if both fail the second error
// is the one reported. An exception is different: although the plain answer is set to "unused",
// the result is a failure with "Unknown error", and the exception's own text does not appear.
TEST(AppleIntelligenceBridge, StructuredThenPlainAnswers) {
    struct Case {
        const char* name;
        std::expected<std::string, std::string> structured;
        std::expected<std::string, std::string> plain;
        bool throws;
        Answer expected;
    };
    const std::vector<Case> cases = {
        {"structured answer", "cleaned", std::unexpected("unused"), false, {1, "cleaned", ""}},
        {"plain answer after a failed structure",
         std::unexpected("schema"),
         "plain text",
         false,
         {1, "plain text", ""}},
        {"both fail: the second error",
         std::unexpected("schema"),
         std::unexpected("The model refused."),
         false,
         {0, "", "The model refused."}},
        {"neither answer nor error", "unused", "unused", true, {0, "", "Unknown error"}},
    };
    for (const Case& c : cases) {
        // The optional instructions and prompt keep their defaults until the model is asked.
        Script script{.structured = c.structured, .plain = c.plain, .throws = c.throws};
        const Answer answer = ask(script, "Clean it.", 0);
        EXPECT_EQ(answer.status, c.expected.status) << c.name;
        EXPECT_EQ(answer.text, c.expected.text) << c.name;
        EXPECT_EQ(answer.error, c.expected.error) << c.name;
        EXPECT_EQ(script.prompt, "the input") << c.name;
    }
}

TEST(AppleIntelligenceBridge, WordCap) {
    struct Case {
        const char* answer;
        std::int32_t max_tokens;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a b  c d", 0, "a b  c d"}, {"a b  c d", -1, "a b  c d"}, {"a b  c d", 3, "a b c"},
        {"a\nb  c", 3, "a\nb  c"},   {" a b ", 5, " a b "},        {"a\u2028b c", 1, "a"},
    };
    for (const Case& c : cases) {
        Script script{.structured = std::string(c.answer)};
        EXPECT_EQ(ask(script, "Clean it.", c.max_tokens).text, c.expected)
            << c.answer << " capped at " << c.max_tokens;
    }
}

TEST(AppleIntelligenceBridge, EmptySystemPromptStillOpensASession) {
    Script script{.structured = std::string("answer")};
    const Answer answer = ask(script, "", 0);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.text, "answer");
    // Empty, not "(no session)": the session was opened with the empty prompt as it is.
    EXPECT_EQ(script.instructions, "");
}

// Callers may release without checking first: null is accepted by both functions, and so is a
// failed response, whose text is null.
TEST(AppleIntelligenceBridge, ReleaseFunctionsAcceptNullAndFailures) {
    free_apple_llm_response(nullptr);
    free_frontmost_app_response(nullptr);
    free_apple_llm_response(process_text_with_system_prompt_apple("", "", 0));
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
