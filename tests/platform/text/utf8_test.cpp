/*
 * Checks UTF-8 decoding, counting, cutting and encoding, above all on broken input. The two
 * helpers walk a text from the front and from the back; the main table requires both walks to
 * split it at the same places, and counting, last character, lossy text and validity to agree with
 * that split. A broken sequence counts as one character with its own length, which is why cutting
 * by characters keeps it whole.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace wim_dax::text {
namespace {

// The characters `next_char` reads, each with the bytes it took.
std::vector<std::pair<char32_t, std::size_t>> read_forwards(std::string_view text) {
    std::vector<std::pair<char32_t, std::size_t>> chars;
    // The decoder moves the position itself, so the loop ends only because each call takes at
    // least one byte.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = next_char(text, at);
        chars.emplace_back(c, at - start);
    }
    return chars;
}

// The character lengths `previous_char_start` steps over, from the end.
std::vector<std::size_t> lengths_backwards(std::string_view text) {
    std::vector<std::size_t> lengths;
    // Each start found becomes the next end, so a step must go back by at least one byte.
    for (std::size_t end = text.size(); end > 0;) {
        const std::size_t start = previous_char_start(text, end);
        // Inserted at the front, so that the lengths come out in reading order and compare
        // directly with the forward walk.
        lengths.insert(lengths.begin(), end - start);
        end = start;
    }
    return lengths;
}

TEST(Utf8, InvalidBytesReadAsOneReplacementPerBrokenSequence) {
    constexpr char32_t kBad = 0xFFFD;
    // A prefix that could still have become a character is one fault: E2 82 at the end is a single
    // U+FFFD of two bytes. Where the second byte is already impossible, each byte is a fault of
    // its own: after E0 it must be at least A0, after ED at most 9F, after F4 at most 8F. So E0 80
    // AF gives three.
    const struct {
        std::string bytes;
        std::vector<std::pair<char32_t, std::size_t>> chars;
        std::string lossy;
    } cases[] = {
        {"plain", {{'p', 1}, {'l', 1}, {'a', 1}, {'i', 1}, {'n', 1}}, "plain"},
        {"\xE2\x82\xAC", {{0x20AC, 3}}, "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", {{0x1F600, 4}}, "\xF0\x9F\x98\x80"},
        {"\xEF\xBB\xBF", {{0xFEFF, 3}}, "\xEF\xBB\xBF"},
        {"\xFF", {{kBad, 1}}, "\xEF\xBF\xBD"},
        {"\x80\xBF", {{kBad, 1}, {kBad, 1}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // stray continuations
        {"a\xE2\x82", {{'a', 1}, {kBad, 2}}, "a\xEF\xBF\xBD"},             // cut short at the end
        {"\xE2\x82"
         "b",
         {{kBad, 2}, {'b', 1}},
         "\xEF\xBF\xBD"
         "b"},  // cut short before an ASCII byte
        {"\xF0\x9F\x98 x", {{kBad, 3}, {' ', 1}, {'x', 1}}, "\xEF\xBF\xBD x"},
        // Overlong forms, surrogates and values past U+10FFFF: every byte is a fault.
        {"\xC0\xAF", {{kBad, 1}, {kBad, 1}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE0\x80\xAF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80",
         {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A valid character followed by one continuation byte too many.
        {"\xE2\x82\xAC\xAC", {{0x20AC, 3}, {kBad, 1}}, "\xE2\x82\xAC\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const auto chars = read_forwards(c.bytes);
        // Failures print the lossy form, which is valid text even where the bytes are not.
        EXPECT_EQ(chars, c.chars) << c.lossy;
        std::vector<std::size_t> lengths;
        for (const auto& [code, length] : c.chars) {
            lengths.push_back(length);
        }
        // The backward walk must not join a stray byte to what precedes it: E2 82 AC AC splits
        // into 3 and 1, not 4.
        EXPECT_EQ(lengths_backwards(c.bytes), lengths) << c.lossy;
        // Taking the last expected character needs a row with at least one, so an empty text does
        // not belong in this table.
        EXPECT_EQ(last_char(c.bytes), c.chars.back().first) << c.lossy;
        EXPECT_EQ(char_count(c.bytes), c.chars.size()) << c.lossy;
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
        // A text is valid exactly when replacing its faults changes nothing.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.lossy);
    }
}

TEST(Utf8, CountsAndCutsWholeCharacters) {
    // Lengths and cuts are in characters, not bytes: keeping 2 of a€😀 from the front takes 4
    // bytes, from the back 7. Asking for 9 of 2 gives the whole text.
    const struct {
        const char* text;
        std::size_t length;
        std::size_t keep;
        const char* first;
        const char* last;
    } cases[] = {
        {"", 0, 3, "", ""},
        {"abc", 3, 2, "ab", "bc"},
        {"grüße", 5, 3, "grü", "üße"},
        {"a€😀", 3, 1, "a", "😀"},
        {"a€😀", 3, 2, "a€", "€😀"},
        {"ab", 2, 9, "ab", "ab"},
        {"\xE2\x80", 1, 1, "\xE2\x80", "\xE2\x80"},
        {"\xE2\x82x\xF0\x9F\x98", 3, 1, "\xE2\x82", "\xF0\x9F\x98"},  // broken sequences whole
    };
    for (const auto& c : cases) {
        EXPECT_EQ(char_count(c.text), c.length) << c.text;
        EXPECT_EQ(utf8_first_chars(c.text, c.keep), c.first) << c.text;
        EXPECT_EQ(utf8_last_chars(c.text, c.keep), c.last) << c.text;
    }
}

TEST(Utf8, AppendsEachLengthOfSequence) {
    std::string out;
    // One character for each encoded length, from one byte to four.
    for (const char32_t code : {U'a', U'\u00DF', U'\u20AC', U'\U0001F600'}) {
        append_utf8(out, code);
    }
    EXPECT_EQ(out, "a\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace wim_dax::text
