/*
 * Checks what happens to a model's answer before it replaces the spoken text. clean_llm_output
 * strips wrappers or rejects the answer, and sanitize_llm_output then compares a candidate with
 * the raw words and falls back when it has drifted too far. The text comparison helpers are tested
 * separately because their tokens and overlap decide nothing visible on their own. The later tests
 * share the sanitize and words helpers to build input whose overlap can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "actions/sanitize.h"
#include "actions/text_compare.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"

namespace wim_dax::actions {
namespace {

using settings::PostProcessCleanupLevel;
using settings::PostProcessMode;

// An empty optional means the answer is unusable, which differs from an answer that is merely left
// unchanged. Both outcomes appear in the table, often as pairs just on either side of a limit.
TEST(Sanitiser, CleanLlmOutputUnwrapsOrRejects) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> expected;
    };
    // A label is removed only if text remains below it: "Output:\n" is first trimmed to "Output:"
    // and then stays. Quote and bold wrappers come off a single line but not across a line break.
    // With bold markup, five lines are kept and six are rejected.
    const Case cases[] = {
        {"label line above the text", "Here is the cleaned transcript:\nBuy milk.", "Buy milk."},
        {"lone label line stays", "Final text:", "Final text:"},
        {"label with a break trims to one line", "Output:\n", "Output:"},
        {"label with crlf", "Final transcript\r\nSee you.", "See you."},
        {"double quotes", "\"Meet at noon.\"", "Meet at noon."},
        {"quotes around two lines stay", "\"a\nb\"", "\"a\nb\""},
        {"curly quotes", "\u201CHi\u201D", "Hi"},
        {"apostrophes", "'x'", "x"},
        {"bold", "**Done**", "Done"},
        {"italic", "*Done*", "Done"},
        {"underscores", "__Done__", "Done"},
        {"bold across lines stays", "**a\nb**", "**a\nb**"},
        {"zero-width characters go", "\u200BHello\uFEFF", "Hello"},
        {"only zero-width characters", "\u200B\u200C", std::nullopt},
        {"refusal", "I'm sorry, but I can't help with that.", std::nullopt},
        {"short sorry stays", "I'm sorry", "I'm sorry"},
        {"please provide", "  Please provide the transcript.", std::nullopt},
        {"json object", "{\"transcription\":\"x\"}", std::nullopt},
        {"json list", "[\"x\"]", std::nullopt},
        {"front matter", "---\ntitle: x", std::nullopt},
        {"thinking", "<think>hmm</think> Hello", std::nullopt},
        {"code fence", "Sure ``` code", std::nullopt},
        {"comment end", "text --> more", std::nullopt},
        {"instruction echo", "assistant: Hello there", std::nullopt},
        {"two weak phrases", "We preserve tone/mode for output quality.", std::nullopt},
        {"one weak phrase stays", "Add it to my personal dictionary.",
         "Add it to my personal dictionary."},
        {"no changes with a bracket", "Hello (no changes)", std::nullopt},
        {"six lines with bold", "a\nb\nc\nd\ne\n**f**", std::nullopt},
        {"five lines with bold", "a\nb\nc\nd\n**e**", "a\nb\nc\nd\n**e**"},
        {"empty", "   ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_llm_output(c.answer), c.expected) << c.name;
    }
}

TEST(Sanitiser, ComparisonForms) {
    EXPECT_EQ(normalize_for_compare("  Hello\n  World  "), "hello world");
    // Splitting happens at white space, and punctuation is stripped afterwards. "--" and "!"
    // therefore leave empty tokens, which stay in the result and count towards its length.
    EXPECT_EQ(comparison_tokens("Hi, (there) -- !"),
              (std::vector<std::string>{"hi", "there", "", ""}));
    // The result can be above zero only because "a" and "A" count as the same word. An empty first
    // text gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(word_overlap("a b a c", "A x"), 0.5);
    EXPECT_DOUBLE_EQ(word_overlap("", "a"), 0.0);
    // A "no" set between commas is a correction, while the "No" that opens "No problem at all" is
    // not.
    EXPECT_TRUE(has_self_correction_cue("Send it, no, keep it"));
    EXPECT_TRUE(has_self_correction_cue("I'd rather not"));
    EXPECT_TRUE(has_self_correction_cue("Call Bob.  Sorry, Jim"));
    EXPECT_FALSE(has_self_correction_cue("No problem at all"));
}

// One row for the drift gate. drifts selects whether the raw text or the candidate must come out,
// and a null log means that no message is checked for that row.
struct DriftCase {
    const char* name;
    std::string raw;
    std::string candidate;
    bool drifts;
    const char* log;
};

// Passes raw as the normalized text too, so a final text equal to raw shows the fallback whenever
// the candidate differs. The dictionary hit and the tone are fixed values that a later test
// expects to find unchanged in the result.
PostProcessResult sanitize(const std::string& raw, const std::string& candidate,
                           PostProcessCleanupLevel level = PostProcessCleanupLevel::Light) {
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::post_process_cleanup_level(settings) = level;
    return sanitize_llm_output(settings, {.raw_text = raw,
                                          .normalized_text = raw,
                                          .candidate = candidate,
                                          .dictionary_hits = {"JSON"},
                                          .context_impact = ContextImpactMetadata{},
                                          .active_app_context = std::nullopt,
                                          .applied_tone_id = "formal"});
}

// Numbers each word so that none repeats: words(3, "w") gives "w0 w1 w2". Texts built with
// different prefixes share no word, which makes the overlap exact.
std::string words(std::size_t count, const std::string& prefix) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? " " : "") + prefix + std::to_string(i);
    }
    return text;
}

TEST(Sanitiser, DriftGateFallsBackToTheNormalizedText) {
    // 20 raw words; 45 candidate words of which 11 are raw words: overlap 0.55.
    const std::string twenty = words(20, "w");
    // At 45 words the candidate is 2.25 times as long as the raw text, so the expected message is
    // about expansion, not overlap.
    const std::string expanded = words(11, "w") + " " + words(34, "x");
    // Overlap is the share of raw words found again in the candidate. For "call me later" only
    // "me" returns, so it is 1 / 3 = 0.33. In the row with 14 raw words 10 return, about 0.71, and
    // the candidate passes although it is 2.5 times as long.
    const DriftCase cases[] = {
        {"one changed name on a short sentence", "Call Anna at five.", "Call Ana at five.", true,
         "minor word swap"},
        {"word added to a clean sentence", "Send the report.", "Send the final report.", true,
         "word count changed"},
        {"word added after a correction cue", "Send the report, actually the draft.",
         "Send the final draft, actually the draft.", false, nullptr},
        {"short text answered by a paragraph", "call me later", words(19, "z") + " me", true,
         "low overlap (0.33) for short utterance (3 words)"},
        {"dramatic expansion", twenty, expanded, true, "dramatic expansion"},
        {"very low overlap", words(14, "a"), words(10, "a") + " " + words(25, "b"), false, nullptr},
        {"markdown", "buy milk and eggs", "**buy** milk and eggs", true, "markdown"},
        {"markdown already spoken", "buy **milk** and eggs", "buy **milk** and eggs", false,
         nullptr},
        {"identical", "Call Anna at five.", "Call Anna at five.", false, nullptr},
        {"empty raw passes", "", "Anything", false, nullptr},
    };
    for (const DriftCase& c : cases) {
        // A new capture for each row keeps messages of earlier rows out of the count.
        test::LogCapture logs;
        const PostProcessResult result = sanitize(c.raw, c.candidate);
        EXPECT_EQ(result.final_text, c.drifts ? c.raw : c.candidate) << c.name;
        if (c.log != nullptr) {
            EXPECT_EQ(logs.count(log::Level::Debug, c.log), 1u) << c.name;
            EXPECT_TRUE(logs.contains("Drift gate triggered — falling back to plain text"))
                << c.name;
        }
    }
}

TEST(Sanitiser, VeryLowOverlapOnALongUtterance) {
    const std::string raw = words(20, "a");
    // Both texts have 20 words, so a change in length cannot be what triggers the fallback.
    const std::string candidate = words(6, "a") + " " + words(14, "b");  // overlap 0.3
    test::LogCapture logs;
    EXPECT_EQ(sanitize(raw, candidate).final_text, raw);
    EXPECT_EQ(logs.count(log::Level::Debug, "very low overlap (0.30) for 20 word utterance"), 1u);
}

TEST(Sanitiser, VerificationRequestRepair) {
    // Raw text and candidate are the same here, so the heading and bullets must come from the
    // sanitiser itself. The first three words become the heading and the rest four items.
    const std::string spoken =
        "required verification request credit check income documentation personal references "
        "previous landlord reference";
    EXPECT_EQ(sanitize(spoken, spoken).final_text,
              "Required Verification Request:\n* Credit check\n* Income documentation\n* Personal "
              "references\n* Previous landlord reference");
    // With only two recognisable items the text is left as spoken.
    const std::string two = "required verification request credit check income documentation";
    EXPECT_EQ(sanitize(two, two).final_text, two);
    // Ending with a full stop makes it a clean short utterance: the list changes the word count.
    EXPECT_EQ(sanitize(spoken + ".", spoken + ".").final_text, spoken + ".");
    // A list the model already made is kept.
    const std::string listed = "Required:\n* Credit check";
    EXPECT_EQ(sanitize(spoken, listed).final_text, spoken);  // drifts on overlap, not repaired
}

TEST(Sanitiser, ResultFieldsAndEditFlags) {
    // The blank line between the bullets sets the paragraph flag, and the indented "- milk" must
    // not prevent the bullet flag. Medium cleanup is reported as Intent, whereas the Light default
    // used below is reported as Literal.
    const PostProcessResult bullets =
        sanitize("um buy milk and eggs and bread please",
                 "Buy:\n  - milk\n\n- eggs and bread please", PostProcessCleanupLevel::Medium);
    EXPECT_TRUE(bullets.edits.added_bullets);
    EXPECT_TRUE(bullets.edits.added_paragraphs);
    EXPECT_EQ(bullets.mode, PostProcessMode::Intent);
    EXPECT_EQ(bullets.cleanup_level, PostProcessCleanupLevel::Medium);
    EXPECT_EQ(bullets.dictionary_hits, std::vector<std::string>{"JSON"});
    EXPECT_EQ(bullets.applied_tone_id, "formal");

    // Dropping the single word "um" takes nine words to eight and sets both removal flags. It is
    // not treated as drift, and raw_text still holds the "um".
    const PostProcessResult shorter =
        sanitize("so um we should meet on monday at ten", "So we should meet on monday at ten");
    EXPECT_TRUE(shorter.edits.removed_false_starts);
    EXPECT_TRUE(shorter.edits.removed_fillers);
    EXPECT_FALSE(shorter.edits.added_bullets);
    EXPECT_EQ(shorter.mode, PostProcessMode::Literal);
    EXPECT_EQ(shorter.raw_text, "so um we should meet on monday at ten");
}

}  // namespace
}  // namespace wim_dax::actions
