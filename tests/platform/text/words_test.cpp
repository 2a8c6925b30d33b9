/*
 * Checks splitting a text into words at runs of Unicode white space, counting those words, and
 * joining pieces with a separator. Splitting yields no empty words, whereas joining keeps an empty
 * piece.
 */
#include "platform/text/words.h"

#include <gtest/gtest.h>

namespace wim_dax::text {
namespace {

TEST(Words, RunsBetweenUnicodeWhiteSpace) {
    // Leading, trailing and repeated white space adds no word. The combining accent CC 81 stays
    // inside its word.
    const struct {
        std::string text;
        std::vector<std::string_view> words;
    } cases[] = {
        {"", {}},
        {" \t\n", {}},
        {"one  two\nthree", {"one", "two", "three"}},
        {"\xC2\xA0"
         "a\xE3\x80\x80"
         "b\xC2\x85"
         "c\xE1\x9A\x80",
         {"a", "b", "c"}},
        {"a\xE2\x80\x8B"
         "b c\xEF\xBB\xBF",
         {"a\xE2\x80\x8B"
          "b",
          "c\xEF\xBB\xBF"}},  // zero-width characters join
        {"\xFF \xE2\x82 x\xE3\x80", {"\xFF", "\xE2\x82", "x\xE3\x80"}},  // broken bytes are words
        {"e\xCC\x81t\xC3\xA9 \xD9\xA3", {"e\xCC\x81t\xC3\xA9", "\xD9\xA3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_white_space(c.text), c.words) << c.text;
        EXPECT_EQ(word_count(c.text), c.words.size()) << c.text;
    }
}

TEST(Words, JoinPutsTheSeparatorBetweenPiecesOnly) {
    EXPECT_EQ(join({}, ", "), "");
    EXPECT_EQ(join({"a"}, ", "), "a");
    // The empty middle piece still gets a separator on both sides.
    EXPECT_EQ(join({"a", "", "c"}, ", "), "a, , c");
}

}  // namespace
}  // namespace wim_dax::text
