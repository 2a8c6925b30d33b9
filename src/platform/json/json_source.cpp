#include "platform/json/json_source.h"

#include <fmt/core.h>

#include "platform/json/shortest_float.h"

namespace wim_dax::json {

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
        case JsonNumber::Type::Float:
            break;
    }
    return "floating point `" + format_shortest(number.float_value) + "`";
}

std::string unknown_variant_message(std::string_view name,
                                    std::span<const std::string_view> names) {
    std::string message = "unknown variant `" + std::string(name) + "`, expected ";
    if (names.size() == 2) {
        return message + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    }
    if (names.size() > 2) {
        message += "one of ";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        message += (i == 0 ? "`" : ", `") + std::string(names[i]) + "`";
    }
    return message;
}

ReadResult<void> expect_kind(JsonSource& source, JsonSource::Kind kind, std::string_view expected) {
    auto found = source.peek();
    if (!found) {
        return std::unexpected(found.error());
    }
    if (*found != kind) {
        return std::unexpected(source.invalid_type(expected));
    }
    return {};
}

ReadResult<double> read_number(JsonSource& source, std::string_view expected) {
    if (auto kind = expect_kind(source, JsonSource::Kind::Number, expected); !kind) {
        return std::unexpected(kind.error());
    }
    auto number = source.take_number();
    if (!number) {
        return std::unexpected(number.error());
    }
    switch (number->type) {
        case JsonNumber::Type::Unsigned:
            return static_cast<double>(number->unsigned_value);
        case JsonNumber::Type::Signed:
            return static_cast<double>(number->signed_value);
        case JsonNumber::Type::Float:
            break;
    }
    return number->float_value;
}

}  // namespace wim_dax::json
