/*
 * Pins how a transcript is rewritten: spoken forms become the written ones of a personal
 * dictionary, Chinese text goes into the selected script, and near misses become the phrases seen
 * on the screen. The dictionary and screen passes return the new text together with what they
 * applied, and the tests compare both. snippet_context_hits rewrites nothing and names the used
 * snippets that the screen bears on. The tables use EXPECT with the row's name or input, so one
 * failing row does not hide the rest.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "actions/dictation_context.h"
#include "actions/transcript_shaping.h"
#include "settings/field/selected_language.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"
#include "text_rules/chinese_script.h"
#include "text_rules/personal_dictionary.h"

namespace wim_dax::actions {
namespace {

using screen_context::ContextSnippet;
using screen_context::ScreenContextSnapshot;
using settings::DictionaryEntry;
using Hits = std::vector<std::string>;

// The longest window is tried first, so "new york city hall" becomes "NYC hall" although "new
// york" has an entry too. Among entries with the same spoken form the higher priority wins, 5 over
// 1, and on a tie the earlier entry.
TEST(PersonalDictionary, ReplacesSpokenForms) {
    struct Case {
        const char* name;
        std::vector<DictionaryEntry> dictionary;
        std::string text;
        std::string expected;
        // Written forms that were put in, sorted and listed once: "jason api jason" gives API and
        // JSON, not JSON twice.
        Hits hits;
    };
    const DictionaryEntry jason{.spoken = "jason", .written = "JSON"};
    // A compact key ignores where the spaces fall but still covers as many words as the spoken
    // form has. So "ab cd" matches the two words "a bcd", yet not the single word "abcd", and
    // exact_only turns this kind of match off.
    const Case cases[] = {
        {"single word", {jason}, "send the jason file", "send the JSON file", {"JSON"}},
        {"trailing punctuation stays", {jason}, "Jason, hi", "JSON, hi", {"JSON"}},
        {"compact key joins two words",
         {{.spoken = "ab cd", .written = "ABCD"}},
         "x a bcd y",
         "x ABCD y",
         {"ABCD"}},
        {"exact only refuses the compact key",
         {{.spoken = "ab cd", .written = "ABCD", .exact_only = true}},
         "x a bcd y",
         "x a bcd y",
         {}},
        {"window sizes must agree", {{.spoken = "ab cd", .written = "ABCD"}}, "abcd", "abcd", {}},
        {"case-sensitive entry leaves other cases",
         {{.spoken = "Rose", .written = "Rosé", .case_sensitive = true}},
         "rose and Rose",
         "rose and Rosé",
         {"Rosé"}},
        {"higher priority wins",
         {{.spoken = "acme", .written = "ACME", .priority = 1},
          {.spoken = "acme", .written = "Acme Inc", .priority = 5}},
         "call acme",
         "call Acme Inc",
         {"Acme Inc"}},
        {"equal priority keeps the earlier entry",
         {{.spoken = "acme", .written = "ACME", .priority = 2},
          {.spoken = "acme", .written = "Acme Inc", .priority = 2}},
         "call acme",
         "call ACME",
         {"ACME"}},
        {"longest window wins",
         {{.spoken = "new york", .written = "New York"},
          {.spoken = "new york city", .written = "NYC"}},
         "new york city hall",
         "NYC hall",
         {"NYC"}},
        {"white space normalised without a match", {jason}, "a\n  b", "a b", {}},
        {"empty dictionary leaves the text", {}, "a\n  b", "a\n  b", {}},
        {"invalid entries are dropped",
         {{.spoken = "!!", .written = "x"}, {.spoken = "abc", .written = "  "}},
         "abc !!",
         "abc !!",
         {}},
        {"hits sorted without duplicates",
         {jason, {.spoken = "api", .written = "API"}},
         "jason api jason",
         "JSON API JSON",
         {"API", "JSON"}},
    };
    // With a dictionary, text is rebuilt with single spaces even when no entry matches, so "a\n
    // b" becomes "a b"; an empty dictionary returns it unchanged. An entry is dropped if its
    // spoken form is punctuation alone or its written form is blank.
    for (const Case& c : cases) {
        const text_rules::DictionaryPass pass =
            text_rules::apply_personal_dictionary(c.text, c.dictionary);
        EXPECT_EQ(pass.text, c.expected) << c.name;
        EXPECT_EQ(pass.hits, c.hits) << c.name;
    }
}

TEST(ChineseScript, ConvertsForTheSelectedScript) {
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    // The two scripts differ here in words and not just in characters: 軟體 becomes 软件 and 網路
    // becomes 网络. The way back has to restore the first sentence exactly.
    const std::string traditional = "我們的軟體在網路上很受歡迎";
    settings::field::selected_language(settings) = "zh-Hans";
    const std::optional<std::string> simplified =
        text_rules::convert_chinese_script(settings, traditional);
    ASSERT_TRUE(simplified.has_value());
    EXPECT_EQ(*simplified, "我们的软件在网络上很受欢迎");
    settings::field::selected_language(settings) = "zh-Hant";
    EXPECT_EQ(text_rules::convert_chinese_script(settings, *simplified), traditional);
    // The codes are matched exactly: plain "zh" names no script and "zh-hans" differs in case, so
    // both are left unconverted like any other language.
    for (const char* other : {"zh", "zh-hans", "auto", "en"}) {
        settings::field::selected_language(settings) = other;
        // A new capture for each code, so a line logged for an earlier one cannot satisfy the
        // check.
        test::LogCapture logs;
        EXPECT_EQ(text_rules::convert_chinese_script(settings, traditional), std::nullopt) << other;
        EXPECT_TRUE(logs.contains("selected_language is not Simplified or Traditional Chinese"));
    }
}

ScreenContextSnapshot capture_of(std::vector<ContextSnippet> snippets) {
    return ScreenContextSnapshot{.snippets = std::move(snippets)};
}

TEST(ScreenPhrases, CorrectsNearMissesFromTheScreen) {
    struct Case {
        const char* name;
        std::string screen;
        std::string text;
        std::string expected;
        Hits applied;
    };
    // Keys are compared without case and punctuation, so "acme-corp" already equals "ACME Corp"
    // and keeps its spelling. "nightingaleabcd" has 15 letters against 11, a difference of four,
    // which is too far. "mightingale" is one letter off, but the first character has to agree.
    const Case cases[] = {
        {"two-word window keeps the period",
         "Project Nightingale, Q3 plan",
         "notes for project nightingail.",
         "notes for Project Nightingale.",
         {"Project Nightingale"}},
        {"equal keys are not replaced", "ACME Corp", "acme-corp", "acme-corp", {}},
        {"key length differs by four", "Nightingale", "nightingaleabcd", "nightingaleabcd", {}},
        {"other first character", "Nightingale", "mightingale", "mightingale", {}},
        {"white space collapses with a phrase on screen", "Nightingale", "a  b\nc", "a b c", {}},
        {"no phrase leaves the text", "plain words here", "a  b\nc", "a  b\nc", {}},
        {"short keys are no phrases", "Abc", "abd  x", "abd  x", {}},
        {"quoted word keeps its quotes",
         "Kubernetes",
         "use \"kubernetis\"!",
         "use \"Kubernetes\"!",
         {"Kubernetes"}},
    };
    // White space collapses as soon as the screen offers a phrase, even if nothing is replaced.
    // "plain words here" and the three-letter "Abc" offer none, so those texts keep their spacing.
    for (const Case& c : cases) {
        const ScreenPhraseCorrection corrected =
            correct_screen_phrases(c.text, capture_of({{c.screen, 0.2f}}));
        EXPECT_EQ(corrected.text, c.expected) << c.name;
        EXPECT_EQ(corrected.applied, c.applied) << c.name;
    }
}

TEST(ScreenPhrases, EdgePunctuation) {
    using Edges = std::pair<std::string, std::string>;
    EXPECT_EQ(split_edge_punctuation("(hello)."), (Edges{"(", ")."}));
    // Text that is punctuation throughout goes to the leading part as a whole, so no character is
    // returned twice.
    EXPECT_EQ(split_edge_punctuation("?!"), (Edges{"?!", ""}));
    // Guillemets do not count as edge punctuation; is_punctuation_or_space likewise says no to
    // U+00AB.
    EXPECT_EQ(split_edge_punctuation("«x»"), (Edges{"", ""}));
    EXPECT_EQ(split_edge_punctuation("word"), (Edges{"", ""}));
}

TEST(ScreenPhrases, PhraseKeyContextHits) {
    const std::vector<settings::Snippet> snippets = {
        {.id = "1", .trigger = "sig", .expansion = "Best regards, Anna"},
        {.id = "2", .trigger = "addr", .expansion = "Main Street 5"}};
    const Hits used = {"sig"};
    struct Case {
        const char* screen;
        bool hit;
    };
    // Words of the expansion are looked for with their punctuation: "regards," is found in "kind
    // regards, all" but not in "regards everyone". The trigger counts even inside a longer word,
    // as "sig" does in "signature". "Ann" is just a part of "Anna" and gives no hit.
    const Case cases[] = {
        {"Hello ANNA", true},   {"best wishes", true}, {"kind regards, all", true},
        {"my signature", true}, {"Ann", false},        {"regards everyone", false}};
    for (const Case& c : cases) {
        const Hits hits = snippet_context_hits(snippets, used, capture_of({{c.screen, 1.0f}}));
        EXPECT_EQ(hits, c.hit ? Hits{"sig"} : Hits{}) << c.screen;
    }
    EXPECT_TRUE(snippet_context_hits(snippets, used, std::nullopt).empty());
    // "Anna" on the screen belongs to the snippet "sig", but "addr" was the one used, so nothing
    // is reported.
    EXPECT_TRUE(snippet_context_hits(snippets, {"addr"}, capture_of({{"Anna", 1.0f}})).empty());
}

TEST(ScreenPhrases, PunctuationOrSpace) {
    for (const char32_t c : {U'.', U'~', U'\t', U'\r', U' ', U'\u00A0', U'\u3000'}) {
        // The cast makes a failure print the code point as a number, which also works for the
        // invisible characters.
        EXPECT_TRUE(is_punctuation_or_space(c)) << static_cast<int>(c);
    }
    for (const char32_t c : {U'a', U'7', U'\u00AB', U'\u00E9'}) {
        EXPECT_FALSE(is_punctuation_or_space(c)) << static_cast<int>(c);
    }
}

}  // namespace
}  // namespace wim_dax::actions
