/*
 * Turns strings and numbers into the wording used in messages about unexpected values, escaping
 * characters that would break up or hide in the message.
 */
#include "settings/json_source.h"

#include <fmt/core.h>

#include "settings/shortest_float.h"

namespace wim_dax::settings {

std::string describe_string(std::string_view text) {
    std::string out = "string \"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string describe_number(const JsonNumber& number) {
    switch (number.type) {
        case JsonNumber::Type::Unsigned:
            return fmt::format("integer `{}`", number.unsigned_value);
        case JsonNumber::Type::Signed:
            return fmt::format("integer `{}`", number.signed_value);
        // Leaves the switch for the return below, so a float always shows as floating point, even
        // with a whole value.
        case JsonNumber::Type::Float:
            break;
    }
    return "floating point `" + format_shortest(number.float_value) + "`";
}

}  // namespace wim_dax::settings
