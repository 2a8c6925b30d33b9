#include "platform/text/printable_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf8.h"

namespace wim_dax::text {
namespace {

// A sentence quoting a file's bytes stays valid text and whole where it is printed.
TEST(PrintableBytes, WritesBrokenBytesAndControlsAsEscapes) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        const char* printable;
    } cases[] = {
        {"grüße €😀", "grüße €😀"},
        {"\"\xC3(", "\"\\xc3("},
        {"\xE2\x82x", "\\xe2\\x82x"},  // an invalid prefix, each byte on its own
        {"the token \0Ġa"s, "the token \\x00Ġa"},
        {"tab\tline\n\x7F", "tab\\x09line\\x0a\\x7f"},
        {"\xFF\xFE", "\\xff\\xfe"},
        // The C1 controls, which a terminal may take for an escape sequence; the characters
        // after them are text.
        {"\xC2\x9B"
         "31m \xC2\x85 \xC2\xA0",
         "\\xc2\\x9b31m \\xc2\\x85 \xC2\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_bytes(c.bytes), c.printable);
        EXPECT_TRUE(is_valid_utf8(printable_bytes(c.bytes)));
    }
}

}  // namespace
}  // namespace wim_dax::text
