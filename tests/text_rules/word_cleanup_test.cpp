/*
 * Feeds literal text to the custom-word and filler-word functions and compares the exact strings
 * that come back. The two tables are run by loops that trace the row's name, so a failing row can
 * be found. Edit distance, soundex, affix splitting and the built-in lists are checked separately.
 * No state passes between the tests.
 */
#include <gtest/gtest.h>

#include "text_rules/custom_words.h"
#include "text_rules/filler_words.h"
#include "text_rules/word_similarity.h"

namespace wim_dax::text_rules {
namespace {

// A match needs a score under this bound. The table shows both sides: "kubernetis" becomes
// "Kubernetes" at 0.22 and stays as it is at 0.02.
constexpr double kDefaultThreshold = 0.22;

TEST(CustomWords, TableOfEdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> words;
        std::string expected;
    };
    // Two of these joined are 76 bytes, over the 50-byte limit. One plus "kubernetis" is 48,
    // inside it, and has to fail on its score so that the short word can match alone.
    const std::string long_word = "supercalifragilisticexpialidociousness";  // 38 bytes
    const std::vector<Case> cases = {
        {"one substitution, comma kept",
         "I deploy on kubernetis, daily",
         {"Kubernetes"},
         "I deploy on Kubernetes, daily"},
        {"all upper case", "KUBERNETIS", {"Kubernetes"}, "KUBERNETES"},
        {"first letter upper case", "Kubernetis", {"Kubernetes"}, "Kubernetes"},
        {"written form kept for lower case", "kubernetis", {"Kubernetes"}, "Kubernetes"},
        {"two words become one", "ask open AI now", {"OpenAI"}, "ask OpenAI now"},
        {"affixes of the first and last window words", "(open AI).", {"OpenAI"}, "(OpenAI)."},
        {"far words untouched", "the cat sat", {"Kubernetes"}, "the cat sat"},
        {"spaces normalised", "a  b\nc", {"Kubernetes"}, "a b c"},
        {"window over 50 bytes skipped, its words tried alone",
         long_word + " " + long_word + " kubernetis",
         {"Kubernetes"},
         long_word + " " + long_word + " Kubernetes"},
        {"equal scores keep the earlier word", "colour", {"Colour", "colour"}, "Colour"},
        {"spaces removed from the key", "post gres", {"Post Gres"}, "Post Gres"},
        {"score must stay under the threshold", "kubernetis", {"Kubernetes"}, "kubernetis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name picks the threshold: a row whose name begins with "score" runs at 0.02, so
        // renaming rows can change what they test.
        const double threshold =
            std::string(c.name).starts_with("score") ? 0.02 : kDefaultThreshold;
        EXPECT_EQ(apply_custom_words(c.text, c.words, threshold), c.expected);
    }
}

// Three words of 17 bytes join to 51, just past the limit; three of 16 join to 48, inside it. In
// the first half the one- and two-word windows must be rejected too, since the text has to come
// back unchanged.
TEST(CustomWords, WindowsOverFiftyBytesAreNeverCompared) {
    // The three-word window would match the 51-byte custom word exactly, but is too long.
    const std::string part(17, 'q');
    const std::string custom = part + part + part;
    EXPECT_EQ(apply_custom_words(part + " " + part + " " + part, {custom + "x"}, kDefaultThreshold),
              part + " " + part + " " + part);
    const std::string shorter(16, 'q');
    EXPECT_EQ(apply_custom_words(shorter + " " + shorter + " " + shorter,
                                 {shorter + shorter + shorter}, kDefaultThreshold),
              shorter + shorter + shorter);
}

// Distance counts characters, not bytes: é takes two bytes in UTF-8 yet costs one edit. The names
// cover soundex's special cases: in Pfister the f shares P's code and is dropped, in Ashcraft the
// h does not separate s from c, and Lee is padded with zeros.
TEST(CustomWords, SimilarityMeasures) {
    EXPECT_EQ(levenshtein_distance("kitten", "sitting"), 3u);
    EXPECT_EQ(levenshtein_distance("", "abc"), 3u);
    EXPECT_EQ(levenshtein_distance("héllo", "hello"), 1u);
    EXPECT_EQ(soundex("Robert"), "R163");
    EXPECT_EQ(soundex("Rupert"), "R163");
    EXPECT_EQ(soundex("Tymczak"), "T522");
    EXPECT_EQ(soundex("Pfister"), "P236");
    EXPECT_EQ(soundex("Ashcraft"), "A261");
    EXPECT_EQ(soundex("Lee"), "L000");
    EXPECT_EQ(soundex("123"), "");
    EXPECT_EQ(split_word_affixes("(open"),
              std::make_pair(std::string_view("("), std::string_view("")));
    EXPECT_EQ(split_word_affixes("«ja»!"),
              std::make_pair(std::string_view("«"), std::string_view("»!")));
    EXPECT_EQ(split_word_affixes("--"),
              std::make_pair(std::string_view("--"), std::string_view("")));
}

TEST(FillerWords, TableOfEdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        std::string language;
        // Unset means the built-in list for the language; a set list replaces it, even when empty.
        // An empty list keeps "um", but stutters and spaces are still cleaned up.
        std::optional<std::vector<std::string>> custom;
        std::string expected;
    };
    // A filler takes the comma or full stop after it along. A stutter needs three equal short
    // words in a row and keeps the first spelling, so "we We WE" becomes "we", while "I I" and
    // "yes yes yes" stay.
    const std::vector<Case> cases = {
        {"english fillers with their commas", "Um, I think, uh, that is it.", "en", std::nullopt,
         "I think, that is it."},
        {"hmm in english", "hmm okay", "en", std::nullopt, "okay"},
        {"hmm in german", "Hmm. Ja", "de", std::nullopt, "Ja"},
        {"german fillers", "Äh, ich ähm weiß", "de-AT", std::nullopt, "ich weiß"},
        {"hmm in russian", "hmm да хм", "ru", std::nullopt, "да"},
        {"hmm in chinese", "hmm 你好", "zh", std::nullopt, "你好"},
        {"hmm by any other prefix", "hmm yes", "xx", std::nullopt, "yes"},
        {"hmm with an empty language", "hmm yes", "", std::nullopt, "yes"},
        {"nothing for auto", "hmm um yes", "auto", std::nullopt, "hmm um yes"},
        {"um only in english", "um yes", "de", std::nullopt, "um yes"},
        {"um not for other prefixes", "um yes", "xx", std::nullopt, "um yes"},
        {"um for en_GB", "um yes", "en_GB", std::nullopt, "yes"},
        {"no fillers inside words", "human umbrella", "en", std::nullopt, "human umbrella"},
        {"empty custom list removes nothing but normalises", "um  I I I  think", "en",
         std::vector<std::string>{}, "um I think"},
        {"custom words replace the built-in list", "well um like so", "en",
         std::vector<std::string>{"like", "well"}, "um so"},
        {"custom words are taken literally", "a.b c a+b", "en", std::vector<std::string>{"a+b"},
         "a.b c"},
        {"stutter of three collapsed", "I I I think", "en", std::nullopt, "I think"},
        {"stutter of two kept", "I I think", "en", std::nullopt, "I I think"},
        {"stutter ignores case", "we We WE go", "en", std::nullopt, "we go"},
        {"long words never collapse", "yes yes yes", "en", std::nullopt, "yes yes yes"},
        {"only fillers", "Um, uh. Hmm", "en", std::nullopt, ""},
        {"line breaks and spaces", " so\n\n  it  goes ", "en", std::nullopt, "so it goes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remove_filler_words(c.text, c.language, c.custom), c.expected);
    }
}

// The sizes pin the built-in lists, so a word added there means a new number here. Of the four
// custom patterns, "(" survives because words are taken literally.
TEST(FillerWords, BuiltInListsByPrefix) {
    EXPECT_EQ(builtin_filler_words("en-US").size(), 15u);
    EXPECT_EQ(builtin_filler_words("pt_BR").front(), "ahm");
    EXPECT_TRUE(builtin_filler_words("auto").empty());
    EXPECT_EQ(builtin_filler_words("ja").size(), 2u);
    EXPECT_EQ(builtin_filler_words("sv").size(), 12u);
    // A pattern that cannot be built (here: not UTF-8) is left out.
    EXPECT_EQ(custom_filler_patterns({"uh", "(", "\xff", "x"}).size(), 3u);
}

}  // namespace
}  // namespace wim_dax::text_rules
