/*
 * Checks case mapping in two strengths: full Unicode mapping, which can change a text's length,
 * and ASCII mapping, which leaves other letters as they are. The full mappings must follow the
 * root locale's rules whatever the process default is, so one case repeats them under a Turkish
 * default. Invalid bytes pass through unchanged.
 */
#include "platform/text/unicode_case.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

namespace wim_dax::text {
namespace {

TEST(UnicodeCase, FullMappingsOfTheRootLocale) {
    // Lowering İ gives i and the combining dot U+0307, two characters from one. The last column
    // maps the first character alone, so ßx becomes SSx.
    const struct {
        std::string text;
        std::string lower;
        std::string upper;
        std::string upper_first;
    } cases[] = {
        {"", "", "", ""},
        {"Hello World", "hello world", "HELLO WORLD", "Hello World"},
        {"straße", "straße", "STRASSE", "Straße"},
        {"ßx", "ßx", "SSX", "SSx"},
        {"İstanbul", "i\xCC\x87stanbul", "İSTANBUL", "İstanbul"},
        {"ΟΔΟΣ ΣΑ", "οδος σα", "ΟΔΟΣ ΣΑ", "ΟΔΟΣ ΣΑ"},  // final sigma at a word's end
        {"éclair", "éclair", "ÉCLAIR", "Éclair"},
        {"ﬁne", "ﬁne", "FINE", "FIne"},  // one ligature becomes two letters
        {"\xC3\x84\xFF", "\xC3\xA4\xFF", "\xC3\x84\xFF", "\xC3\x84\xFF"},  // stray bytes kept
        {"\xFF"
         "abc",
         "\xFF"
         "abc",
         "\xFF"
         "ABC",
         "\xFF"
         "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
        EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
        EXPECT_EQ(upper_first(c.text), c.upper_first) << c.text;
    }
}

TEST(UnicodeCase, TheSameUnderATurkishDefaultLocale) {
    // Kept as a copy, because the default is process-wide and must be put back for the tests that
    // follow.
    const std::string before = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("tr_TR", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(to_lower("MIXTRAL İ"), "mixtral i\xCC\x87");
    EXPECT_EQ(to_upper("ırmak i"), "IRMAK I");
    uloc_setDefault(before.c_str(), &status);
}

TEST(UnicodeCase, AsciiMappingsLeaveOtherLettersAlone) {
    EXPECT_EQ(to_lower_ascii("ÄBC-Ωx"), "Äbc-Ωx");
    EXPECT_TRUE(equals_ignore_ascii_case("Com.Example.APP", "com.example.app"));
    // The two differ only in case, but outside ASCII, so they count as different.
    EXPECT_FALSE(equals_ignore_ascii_case("Ä", "ä"));
    EXPECT_FALSE(equals_ignore_ascii_case("abc", "abcd"));
}

}  // namespace
}  // namespace wim_dax::text
