/*
 * Checks trimming at either end or both, by Unicode white space, by ASCII white space alone and by
 * a given predicate. One table runs the same text through each variant, so a row shows where they
 * part, and blankness is tied to the full trim leaving nothing. Broken UTF-8 stops a trim like any
 * other kept character.
 */
#include "platform/text/trim.h"

#include <gtest/gtest.h>

namespace wim_dax::text {
namespace {

TEST(Trim, UnicodeWhiteSpaceGoesAndAsciiTrimKeepsWhatIsNotAscii) {
    // In the third row U+3000 and U+00A0 go with the Unicode trims, while the ASCII trim stops at
    // them from either side. A lone 85 byte stays, since U+0085 is written C2 85. In the last row
    // the stray 80 stays although the whole U+3000 after it goes.
    const struct {
        std::string text;
        std::string trimmed;
        std::string start_trimmed;
        std::string end_trimmed;
        std::string ascii_trimmed;
    } cases[] = {
        {"", "", "", "", ""},
        {" \t ", "", "", "", ""},
        {" \t\xE3\x80\x80word\xC2\xA0\n", "word", "word\xC2\xA0\n", " \t\xE3\x80\x80word",
         "\xE3\x80\x80word\xC2\xA0"},
        {"\xC2\x85x\xE1\x9A\x80", "x", "x\xE1\x9A\x80", "\xC2\x85x", "\xC2\x85x\xE1\x9A\x80"},
        {"  a b \xE2\x80\x83", "a b", "a b \xE2\x80\x83", "  a b", "a b \xE2\x80\x83"},
        // Zero-width characters, the word mark and invalid bytes are not white space.
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF",
         "\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},
        {"\xE2\x96\x81x", "\xE2\x96\x81x", "\xE2\x96\x81x", "\xE2\x96\x81x", "\xE2\x96\x81x"},
        {" \xFF x \x85", "\xFF x \x85", "\xFF x \x85", " \xFF x \x85", "\xFF x \x85"},
        {"\xE3\x80 a \xE3\x80", "\xE3\x80 a \xE3\x80", "\xE3\x80 a \xE3\x80", "\xE3\x80 a \xE3\x80",
         "\xE3\x80 a \xE3\x80"},  // U+3000 cut short
        {"\x80\xE3\x80\x80", "\x80", "\x80\xE3\x80\x80", "\x80", "\x80\xE3\x80\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
        EXPECT_EQ(trim_start(c.text), c.start_trimmed) << c.text;
        EXPECT_EQ(trim_end(c.text), c.end_trimmed) << c.text;
        EXPECT_EQ(trim_ascii(c.text), c.ascii_trimmed) << c.text;
        EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.text;
    }
    EXPECT_EQ(trim_ascii_end(" \xC2\xA0x \r\n"), " \xC2\xA0x");
}

TEST(Trim, ByPredicateStopsAtTheFirstKeptCharacter) {
    // The closing question mark goes with the dashes, but the opening one is not ASCII and stops
    // the trim.
    EXPECT_EQ(trim_if("--¿qué?--", is_ascii_punctuation), "¿qué");
    EXPECT_EQ(trim_start_if("..a.", is_ascii_punctuation), "a.");
    EXPECT_EQ(trim_end_if("..a.", is_ascii_punctuation), "..a");
    // The stray byte is kept because it reads as a character outside the predicate.
    EXPECT_EQ(trim_if("\xFF.", is_ascii_punctuation), "\xFF");
}

TEST(Trim, NonEmptyTrimmedDropsWhatHoldsOnlyWhiteSpace) {
    EXPECT_EQ(non_empty_trimmed(std::nullopt), std::nullopt);
    // A space, U+3000 and a newline leave nothing, which gives no value instead of an empty
    // string.
    EXPECT_EQ(non_empty_trimmed(" \xE3\x80\x80\n"), std::nullopt);
    EXPECT_EQ(non_empty_trimmed("\xC2\xA0 name "), "name");
}

}  // namespace
}  // namespace wim_dax::text
