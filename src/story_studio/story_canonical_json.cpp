/*
 * Turns a JSON value into text that depends only on its content, so that equal values can be
 * compared or hashed as bytes. `write_value` walks the value recursively and appends to one shared
 * string, handing keys and string values to `write_string`. The clip hash in the synthesis code is
 * built on this output, so a change in spelling here changes those hashes.
 */
#include "story_studio/story_canonical_json.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/json/shortest_float.h"

namespace wim_dax::story_studio {
namespace {

void write_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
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
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u00{:02x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void write_value(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            // Pointers to the object's own keys, so that no key is copied for sorting. They stay
            // valid because `value` is not changed meanwhile.
            std::vector<const std::string*> keys;
            keys.reserve(value.size());
            for (const auto& [key, _] : value.items()) {
                keys.push_back(&key);
            }
            // Byte order: std::string compares its chars as unsigned.
            std::ranges::sort(keys, [](const auto* a, const auto* b) { return *a < *b; });
            out += '{';
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (i != 0) {
                    out += ',';
                }
                write_string(out, *keys[i]);
                out += ':';
                write_value(out, value.at(*keys[i]));
            }
            out += '}';
            return;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            // Elements keep their order, since the order of an array is part of its value; only
            // object keys are sorted.
            bool first = true;
            for (const auto& element : value) {
                if (!first) {
                    out += ',';
                }
                first = false;
                write_value(out, element);
            }
            out += ']';
            return;
        }
        case nlohmann::json::value_t::string:
            write_string(out, value.get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        // Signed and unsigned integers are read through their own types, so both -1 and values
        // above the signed 64-bit maximum come out exact.
        case nlohmann::json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case nlohmann::json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case nlohmann::json::value_t::number_float: {
            const double number = value.get<double>();
            // JSON has no notation for infinity or NaN, so both end up the same as a real null.
            out += std::isfinite(number) ? json::format_shortest(number) : "null";
            return;
        }
        // Takes null itself and the kinds that JSON text cannot express, such as binary.
        default:
            out += "null";
            return;
    }
}

}  // namespace

void append_canonical_json(std::string& out, const nlohmann::json& value) {
    write_value(out, value);
}

void append_canonical_string(std::string& out, std::string_view text) {
    write_string(out, text);
}

}  // namespace wim_dax::story_studio
