/*
 * Checks how timed tokens become words and segments, and how decoded text is cleaned up. Tokens
 * are paired with their start times, grouped into words by a leading space or word mark, and the
 * words are joined into segments that end at a punctuation mark. The expected times rest on one
 * rule: a token lasts until the next one starts, and the last one lasts 0.05 s.
 */
#include "stt/engines/parakeet/parakeet_timing.h"

#include <gtest/gtest.h>

#include "stt/engines/parakeet/text_cleanup.h"

namespace wim_dax::stt::engines::parakeet {
namespace {

// One expected segment, with its times in seconds.
struct Expected {
    std::string text;
    float start;
    float end;
};

// Returns nothing because ASSERT_EQ needs a void function. A wrong count ends this helper, so the
// loop cannot run past the shorter list.
void expect_segments(const std::vector<TranscriptionSegment>& segments,
                     const std::vector<Expected>& expected) {
    ASSERT_EQ(segments.size(), expected.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].text, expected[i].text);
        EXPECT_FLOAT_EQ(segments[i].start, expected[i].start);
        EXPECT_FLOAT_EQ(segments[i].end, expected[i].end);
    }
}

TEST(ParakeetTiming, WordsAndSegmentsFromTimedTokens) {
    // Pairing stops at the shorter list, so the third of three tokens with two times is dropped,
    // and the second ends at 0.3 + 0.05 = 0.35. In the second case the dot in "3.5" closes a
    // segment at 0.4, where "e.g" starts, and the dot in "e.g" closes the next at 0.6. A token
    // without a leading space joins the word before it, even across a skipped blank.
    const struct {
        const char* name;
        std::vector<float> timestamps;
        std::vector<std::string> tokens;
        std::vector<Expected> segments;
    } cases[] = {
        {"sentence",
         {0.0f, 0.4f, 0.8f},
         {" Hello", " world", "."},
         {{"Hello world.", 0.0f, 0.85f}}},
        {"a mark inside a word closes the segment",
         {0.0f, 0.2f, 0.4f, 0.6f},
         {" version", " 3.5", " e.g", " more"},
         {{"version 3.5", 0.0f, 0.4f}, {"e.g", 0.4f, 0.6f}, {"more", 0.6f, 0.65f}}},
        {"a lone space is skipped",
         {0.0f, 0.1f, 0.2f},
         {" version", " ", "5"},
         {{"version5", 0.0f, 0.25f}}},
        {"pieces before the first word start form a word",
         {0.0f, 0.1f, 0.2f},
         {"ab", "c", " d"},
         {{"abc d", 0.0f, 0.25f}}},
        {"word marks start words too",
         {0.0f, 0.5f},
         {"\xE2\x96\x81Hi", "\xE2\x96\x81there!"},
         {{"Hi there!", 0.0f, 0.55f}}},
        {"last word closes the last segment",
         {0.0f, 1.0f},
         {" One.", " Two"},
         {{"One.", 0.0f, 1.0f}, {"Two", 1.0f, 1.05f}}},
        {"more tokens than timestamps", {0.0f, 0.3f}, {" a", " b", " c"}, {{"a b", 0.0f, 0.35f}}},
        {"nothing", {}, {" a"}, {}},
        {"only blanks", {0.0f, 0.1f}, {" ", "\t"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_segments(build_parakeet_segments(c.timestamps, c.tokens), c.segments);
    }
}

TEST(ParakeetTiming, WordsCarryTheSpanOfTheirTokens) {
    const std::vector<float> timestamps{0.0f, 0.4f, 0.8f};
    const std::vector<std::string> tokens{" Hello", " world", "."};
    const auto words = group_words(build_token_timings(timestamps, tokens));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "Hello");
    // The first word ends where the next token starts, while the second takes in the full stop and
    // so ends at 0.8 + 0.05.
    EXPECT_FLOAT_EQ(words[0].end, 0.4f);
    EXPECT_EQ(words[1].text, "world.");
    EXPECT_FLOAT_EQ(words[1].start, 0.4f);
    EXPECT_FLOAT_EQ(words[1].end, 0.85f);
}

TEST(ParakeetTiming, CleanUpKeepsOneSpaceBeforeEachWord) {
    // One space that opens the text goes, and elsewhere a space stays if a word character follows
    // it. In "  a" the first goes and the second stands before the a, so one is left. The accented
    // case would lose its space if the bytes of a non-ASCII letter did not count as a word
    // character.
    const struct {
        const char* raw;
        const char* clean;
    } cases[] = {
        {" hello world .", "hello world."},
        {"a  b", "a b"},
        {"x , y", "x, y"},
        {"end ", "end"},
        {"  a", " a"},
        {"caf\xC3\xA9 \xC3\xA9t\xC3\xA9", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
        {"one\xC2\xA0two", "one two"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_decoded_text(c.raw), c.clean) << c.raw;
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet
