#include "stt/engines/text.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines {
namespace {

TEST(DecodedText, InvalidUtf8BecomesOneReplacementPerBrokenSequence) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},  // cut short at the end
        {"\xE2\x82"
         "b",
         "\xEF\xBF\xBD"
         "b"},                                                     // cut short before an ASCII byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three faults
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
    }
}

TEST(DecodedText, TrimmingKnowsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_whitespace(" \t\xE3\x80\x80word\xC2\xA0\n"), "word");
    EXPECT_EQ(trim_whitespace_end("  a b \xE2\x80\x83"), "  a b");
    EXPECT_EQ(trim_whitespace("\xE2\x96\x81x"), "\xE2\x96\x81x");  // the word mark is not space
    EXPECT_EQ(trim_whitespace(" \t "), "");
}

TEST(DecodedText, WordMarksBecomeSpacesAndSpacesBeforeApostrophesGo) {
    EXPECT_EQ(replace_word_boundary("\xE2\x96\x81Hello\xE2\x96\x81\xE2\x96\x81world"),
              " Hello  world");
    EXPECT_EQ(join_apostrophes("I 'm here ' x' y"), "I'm here' x' y");
}

}  // namespace
}  // namespace wim_dax::stt::engines
