/*
 * Checks how records from the platform bridge become answers or error messages, using a scripted
 * bridge in place of the system's. The bridge's lambdas capture nothing and share one global
 * script, which holds both what to answer and what was received; a test fills it, passes the
 * bridge to a call and reads it back. Records and their strings are allocated for each call and
 * must go back through the matching release function, which the fixture and the tables count. The
 * last test uses the system's bridge instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "llm/platform_calls.h"
#include "support/log_capture.h"

namespace wim_dax::llm {
namespace {

// What the scripted bridge answers next and what it was handed.
struct Script {
    // Makes the bridge return no record at all; the call is still counted, but there is nothing to
    // release.
    bool null_record = false;
    // 1 is success. The tables expect 0 and 2 alike to be failures.
    std::int32_t status = 1;
    const char* text = nullptr;  // the record's first string
    const char* second = nullptr;
    const char* error = nullptr;
    std::int32_t locale_installed = 1;
    // Counts requests for a record; asking about availability or a locale isn't counted.
    int calls = 0;
    int released = 0;
    std::string last_locale;
    std::int32_t last_count = 0;
    std::int32_t last_rate = 0;
    // Starts at -1 so that a value never passed on differs from a passed 0.
    std::int32_t last_progressive = -1;
    std::int32_t last_max_tokens = -1;
};
Script script;

// The script's strings are literals, which must not be freed, so a record gets heap copies that
// its release function can free. Null stays null, as strdup doesn't accept it.
char* copy(const char* text) {
    return text == nullptr ? nullptr : strdup(text);
}

// Allocates with calloc to match the `std::free` in the release functions. The call is counted
// before the null case is decided.
template <typename Record>
Record* make_record() {
    ++script.calls;
    return script.null_record ? nullptr : static_cast<Record*>(std::calloc(1, sizeof(Record)));
}

// The lambdas are matched to the bridge's members by position, so their order must follow its
// declaration. After the availability check come a maker and its release function for the language
// model, the same pair for the front application, the locale check, and the pair for speech.
const PlatformBridge scripted{
    [] { return std::int32_t{1}; },
    [](const char*, const char*, std::int32_t max_tokens) {
        script.last_max_tokens = max_tokens;
        auto* record = make_record<AppleLLMResponse>();
        if (record) {
            *record = {copy(script.text), script.status, copy(script.error)};
        }
        return record;
    },
    [](AppleLLMResponse* record) {
        ++script.released;
        // Freeing null does nothing, so records without a text or an error take the same path.
        std::free(record->text);
        std::free(record->error);
        std::free(record);
    },
    [] {
        auto* record = make_record<FrontmostAppResponse>();
        if (record) {
            *record = {copy(script.text), copy(script.second), script.status, copy(script.error)};
        }
        return record;
    },
    [](FrontmostAppResponse* record) {
        ++script.released;
        std::free(record->bundle_identifier);
        std::free(record->localized_name);
        std::free(record->error);
        std::free(record);
    },
    [](const char* locale) {
        // A null here would break the assignment to a string; the speech table expects an absent
        // locale to arrive as "".
        script.last_locale = locale;
        return script.locale_installed;
    },
    [](const float*, std::int32_t count, std::int32_t rate, const char*, std::int32_t progressive) {
        // Notes the number of samples without reading them.
        script.last_count = count;
        script.last_rate = rate;
        script.last_progressive = progressive;
        auto* record = make_record<AppleSpeechTranscriptionResponse>();
        if (record) {
            *record = {copy(script.text), script.status, copy(script.error)};
        }
        return record;
    },
    [](AppleSpeechTranscriptionResponse* record) {
        ++script.released;
        std::free(record->json);
        std::free(record->error);
        std::free(record);
    },
};

class PlatformCallsTest : public ::testing::Test {
protected:
    // The script is global, so counts and answers from an earlier test would otherwise carry over.
    void SetUp() override { script = {}; }
    // Every record the bridge made was handed back exactly once.
    void TearDown() override { EXPECT_EQ(script.released, script.null_record ? 0 : script.calls); }
};

TEST_F(PlatformCallsTest, LanguageModelTable) {
    struct Case {
        Script script;
        std::string prompt;
        std::optional<std::string> answer;
        std::string error;
        int calls;
    };
    // A null text with status 1 is an empty answer and not an error. A failure without a message
    // gets a default one, and an invalid byte in a message is replaced by U+FFFD, the bytes EF BF
    // BD. A C string would end at the nul byte, so that prompt is refused before the bridge is
    // called: "hello" fills positions 0 to 4 and the nul is at 5. The explicit length 11 keeps the
    // literal from stopping there.
    const std::vector<Case> cases = {
        {{.text = "answer"}, "sys", "answer", "", 1},
        {{.text = nullptr}, "sys", "", "", 1},
        {{.status = 0, .error = "model busy"}, "sys", std::nullopt, "model busy", 1},
        {{.status = 2}, "sys", std::nullopt, "Unknown error", 1},
        {{.status = 0, .error = "bad \xff byte"}, "sys", std::nullopt, "bad \xEF\xBF\xBD byte", 1},
        {{.null_record = true}, "sys", std::nullopt, "Null response from Apple LLM", 1},
        {{},
         std::string("hello\0world", 11),
         std::nullopt,
         "nul byte found in provided data at position: 5",
         0},
    };
    for (const auto& c : cases) {
        // Copying the row also sets the counters back to zero, so the checks below concern this
        // row alone.
        script = c.script;
        const auto answer = run_apple_llm(c.prompt, "text", 800, scripted);
        EXPECT_EQ(script.calls, c.calls);
        EXPECT_EQ(script.released, c.script.null_record ? 0 : script.calls);
        if (c.answer) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(*answer, *c.answer);
            EXPECT_EQ(script.last_max_tokens, 800);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.error);
        }
    }
    // The rows have checked their own releases; this leaves TearDown comparing zero with zero.
    script = {};
}

TEST_F(PlatformCallsTest, FrontApplicationTable) {
    struct Case {
        Script script;
        std::optional<FrontmostApp> app;
        std::string error;
    };
    // The name is optional and kept as it is, spaces included: null becomes "" and " Mail " isn't
    // trimmed. The bundle identifier is required, and one made of spaces counts as empty even
    // though the status is 1.
    const std::vector<Case> cases = {
        {{.text = "org.example.Mail", .second = " Mail "},
         FrontmostApp{"org.example.Mail", " Mail "},
         ""},
        {{.text = "org.example.Mail"}, FrontmostApp{"org.example.Mail", ""}, ""},
        {{.text = "   ", .second = "Blank"},
         std::nullopt,
         "Frontmost app lookup returned an empty bundle identifier"},
        {{.status = 0}, std::nullopt, "Unknown frontmost app lookup error"},
        {{.status = 0, .error = "denied"}, std::nullopt, "denied"},
        {{.null_record = true}, std::nullopt, "Null response while looking up frontmost app"},
    };
    for (const auto& c : cases) {
        script = c.script;
        const auto app = frontmost_app_context(scripted);
        // One lookup makes one record, and it must be released in the failing rows as well, once
        // its message has been read.
        EXPECT_EQ(script.released, c.script.null_record ? 0 : 1);
        if (c.app) {
            ASSERT_TRUE(app) << app.error();
            EXPECT_EQ(*app, *c.app);
        } else {
            ASSERT_FALSE(app);
            EXPECT_EQ(app.error(), c.error);
        }
    }
    script = {};
}

TEST_F(PlatformCallsTest, SpeechTable) {
    const std::vector<float> samples(1600, 0.1f);
    struct Case {
        Script script;
        std::optional<std::string> locale;
        std::optional<std::string> text;
        std::string error;
        std::size_t segments = 0;
    };
    // In the payload `segments` may be missing and then counts as none, but `text` is required. A
    // null payload is an error here, unlike the null answer of the language model. The locale with
    // a nul byte is refused before any record is made, at position 2 after "en".
    const std::vector<Case> cases = {
        {{.text = R"({"text":"hi","segments":[{"start_ms":0,"end_ms":500,"text":"hi"}]})"},
         "en-US",
         "hi",
         "",
         1},
        {{.text = R"({"text":"hi"})"}, std::nullopt, "hi", ""},
        {{.text = R"({"segments":[]})"},
         std::nullopt,
         std::nullopt,
         "Failed to parse Apple Speech payload: missing field `text`"},
        {{.text = nullptr},
         std::nullopt,
         std::nullopt,
         "Apple SpeechAnalyzer returned an empty payload."},
        {{.status = 0}, std::nullopt, std::nullopt, "Unknown Apple SpeechAnalyzer error"},
        {{.null_record = true},
         std::nullopt,
         std::nullopt,
         "Null response from Apple SpeechAnalyzer"},
        {{},
         std::string("en\0US", 5),
         std::nullopt,
         "Invalid Apple Speech locale: nul byte found in provided data at position: 2"},
    };
    for (const auto& c : cases) {
        script = c.script;
        const auto payload = apple_speech_transcribe(true, samples, c.locale, scripted);
        if (c.text) {
            ASSERT_TRUE(payload) << payload.error();
            EXPECT_EQ(payload->text, *c.text);
            EXPECT_EQ(payload->segments.size(), c.segments);
            // The count is in samples and not bytes: 1600 floats are passed as 1600, with a rate
            // of 16000.
            EXPECT_EQ(script.last_count, 1600);
            EXPECT_EQ(script.last_rate, 16000);
            EXPECT_EQ(script.last_progressive, 1);
            EXPECT_EQ(script.last_locale, c.locale.value_or(""));
        } else {
            ASSERT_FALSE(payload);
            EXPECT_EQ(payload.error(), c.error);
        }
        // For the refused locale both counts are 0, so this row needs no special case.
        EXPECT_EQ(script.released, c.script.null_record ? 0 : script.calls);
    }
    script = {};
}

// Empty audio is refused before anything else, so there is neither a log message nor a call. A
// locale that isn't installed is no error: it is logged and the transcription goes on, here with
// an empty text as a valid result.
TEST_F(PlatformCallsTest, EmptyAudioFailsFirstAndAMissingLocaleIsLogged) {
    test::LogCapture logs;
    EXPECT_EQ(apple_speech_transcribe(false, {}, std::nullopt, scripted).error(),
              "Apple SpeechAnalyzer received empty audio.");
    EXPECT_TRUE(logs.records().empty());
    EXPECT_EQ(script.calls, 0);

    script.locale_installed = 0;
    script.text = R"({"text":""})";
    const std::vector<float> samples(10, 0.0f);
    ASSERT_TRUE(apple_speech_transcribe(false, samples, std::nullopt, scripted));
    // The script starts at -1, so 0 shows that `false` was really passed on.
    EXPECT_EQ(script.last_progressive, 0);
    EXPECT_TRUE(
        logs.contains("Apple Speech model for locale (default) is not installed; the "
                      "first transcription will download it (cap: 5 minutes)."));
}

// Needs no fixture, as the script isn't used. The call names no bridge and must still end in the
// "not available" message, in keeping with the availability check above it.
TEST(PlatformCalls, SystemBridgeReportsTheModelUnavailable) {
    const PlatformBridge& bridge = system_platform_bridge();
    EXPECT_NE(bridge.is_apple_intelligence_available(), 1);
    const auto answer = run_apple_llm("sys", "text", 0);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Apple Intelligence is not currently available on this device.");
}

}  // namespace
}  // namespace wim_dax::llm
