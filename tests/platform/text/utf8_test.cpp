#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace wim_dax::text {
namespace {

TEST(Utf8, CountsAndCutsWholeCharacters) {
    const struct {
        const char* text;
        std::size_t length;
        std::size_t keep;
        const char* last;
    } cases[] = {
        {"", 0, 3, ""},     {"abc", 3, 2, "bc"}, {"grüße", 5, 3, "üße"},
        {"a€😀", 3, 1, "😀"}, {"a€😀", 3, 2, "€😀"}, {"ab", 2, 9, "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_length(c.text), c.length) << c.text;
        EXPECT_EQ(utf8_last_chars(c.text, c.keep), c.last) << c.text;
    }
}

}  // namespace
}  // namespace wim_dax::text
