/*
 * Pins down how single characters are classified by Unicode property, and how whole byte strings
 * are scanned with those same predicates. A table covers characters whose class is easily
 * mistaken, then a few strings show that scanning decodes UTF-8 before it asks. Bytes that do not
 * decode take part as U+FFFD, which the table lists as having none of the properties.
 */
#include "platform/text/char_class.h"

#include <gtest/gtest.h>

namespace wim_dax::text {
namespace {

TEST(CharClass, UnicodePropertiesOfTrickyCharacters) {
    // Alphanumeric covers the alphabetic characters and numbers of other kinds: superscript two is
    // a number but no letter, while Roman numeral eight is both alphabetic and uppercase. U+4E2D
    // is a letter without case. Rows that leave out the last flag are not lowercase.
    const struct {
        char32_t c;
        bool white;
        bool alphabetic;
        bool alphanumeric;
        bool uppercase;
        bool lowercase = false;
    } cases[] = {
        {U' ', true, false, false, false},
        {U'\t', true, false, false, false},
        {0x1C, false, false, false, false},  // a separator control, not White_Space
        {0x85, true, false, false, false},   // next line
        {0xA0, true, false, false, false},   // no-break space
        {0x1680, true, false, false, false},
        {0x2028, true, false, false, false},
        {0x3000, true, false, false, false},
        {0x180E, false, false, false, false},  // no longer space since Unicode 6.3
        {0x200B, false, false, false, false},  // zero-width space is no white space
        {0xFEFF, false, false, false, false},
        {0x0301, false, false, false, false},  // a combining mark
        {U'0', false, false, true, false},
        {0x0663, false, false, true, false},  // Arabic-Indic digit three
        {0xB2, false, false, true, false},    // superscript two
        {0x2167, false, true, true, true},    // Roman numeral eight
        {U'A', false, true, true, true},
        {U'z', false, true, true, false, true},
        {0xDF, false, true, true, false, true},   // ß
        {0x130, false, true, true, true},         // İ
        {0x3A3, false, true, true, true},         // Σ
        {0x3C2, false, true, true, false, true},  // ς
        {0x4E2D, false, true, true, false},
        {0xFFFD, false, false, false, false},  // what invalid bytes read as
    };
    for (const auto& c : cases) {
        // As a plain integer the code point can be streamed in hex, which names the failing row
        // even where the character is invisible.
        const auto code = static_cast<unsigned>(c.c);
        EXPECT_EQ(is_white_space(c.c), c.white) << std::hex << code;
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << code;
        EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric) << std::hex << code;
        EXPECT_EQ(is_uppercase(c.c), c.uppercase) << std::hex << code;
        EXPECT_EQ(is_lowercase(c.c), c.lowercase) << std::hex << code;
    }
}

TEST(CharClass, AsciiPunctuationIsPrintableAsciiThatIsNoLetterOrDigit) {
    for (const char32_t c : {U'-', U'_', U'.', U'!', U'~'}) {
        EXPECT_TRUE(is_ascii_punctuation(c)) << static_cast<char>(c);
    }
    // Just outside the class on each side: the space, a letter, a digit, the DEL control, and two
    // punctuation marks beyond ASCII.
    for (const char32_t c : {U' ', U'a', U'7', U'\x7F', U'\u00BF', U'\u2014'}) {
        EXPECT_FALSE(is_ascii_punctuation(c)) << static_cast<unsigned>(c);
    }
}

TEST(CharClass, ScansReadInvalidBytesAsReplacementCharacters) {
    // D9 A3 is U+0663, a digit only once both bytes are read together.
    EXPECT_TRUE(any_char("--\xD9\xA3--", is_alphanumeric));
    // FF and the cut-short E2 82 each read as U+FFFD, so nothing here counts as a letter or digit.
    EXPECT_FALSE(any_char("\xFF\xE2\x82 !?", is_alphanumeric));
    EXPECT_FALSE(any_char("", is_white_space));
    // U+200B, U+200C, U+200D and U+FEFF go. The literal is split because a letter such as b right
    // after an escape would be read as another hex digit.
    EXPECT_EQ(remove_zero_width("a\xE2\x80\x8B"
                                "b\xE2\x80\x8C\xE2\x80\x8D\xEF\xBB\xBF"
                                "c\xE2\x80\x8E\xFF"),
              "abc\xE2\x80\x8E\xFF");  // a direction mark and a stray byte stay
}

}  // namespace
}  // namespace wim_dax::text
