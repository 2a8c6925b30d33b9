/*
 * Checks the text clean-up: each word mark becomes a space, and spaces go before apostrophes but
 * not after them.
 */
#include "stt/engines/text.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines {
namespace {

TEST(DecodedText, WordMarksBecomeSpacesAndSpacesBeforeApostrophesGo) {
    EXPECT_EQ(replace_word_boundary("\xE2\x96\x81Hello\xE2\x96\x81\xE2\x96\x81world"),
              " Hello  world");
    EXPECT_EQ(join_apostrophes("I 'm here ' x' y"), "I'm here' x' y");
}

}  // namespace
}  // namespace wim_dax::stt::engines
