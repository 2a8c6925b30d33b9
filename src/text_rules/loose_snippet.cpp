/*
 * Reads one JSON entry into a snippet, choosing by its form: an object is read by key, an array by
 * position. Both ways store through the same type-checking reader, so a wrong type gives the same
 * message in either form. The first error ends the reading and discards what was gathered. Fields
 * that are not given keep their defaults, empty texts and enabled.
 */
#include "text_rules/loose_snippet.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include <fmt/core.h>

#include "platform/json/json_value_source.h"

namespace wim_dax::text_rules {
namespace {

// The numeric values serve as indexes into kFieldNames and the `seen` flags, and as positions in
// the array form. Reordering them would change how arrays are read.
enum class Field : std::size_t { Id, Trigger, Expansion, Enabled };
constexpr std::array<std::string_view, 4> kFieldNames = {"id", "trigger", "expansion", "enabled"};
constexpr std::size_t kFieldCount = kFieldNames.size();

// Matching is exact and case-sensitive. Synonyms map to one field, which is what lets read_object
// notice the same field under two names.
std::optional<Field> field_for_key(std::string_view key) {
    if (key == "id") {
        return Field::Id;
    }
    if (key == "trigger" || key == "key" || key == "phrase" || key == "shortcut") {
        return Field::Trigger;
    }
    if (key == "expansion" || key == "text" || key == "value" || key == "replacement") {
        return Field::Expansion;
    }
    if (key == "enabled") {
        return Field::Enabled;
    }
    return std::nullopt;
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    json::JsonValueSource source(value);
    return source.invalid_type(expected);
}

// Types are not converted: "true" or 1 for the flag is an error, and so is null, which does not
// count as an absent field.
std::expected<void, std::string> read_field(LooseSnippet& out, Field field,
                                            const nlohmann::json& value) {
    if (field == Field::Enabled) {
        if (!value.is_boolean()) {
            return std::unexpected(invalid_type(value, "a boolean"));
        }
        out.enabled = value.get<bool>();
        return {};
    }
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a string"));
    }
    // Enabled was dealt with above, so the last arm can only mean Expansion.
    std::string& target = field == Field::Id        ? out.id
                          : field == Field::Trigger ? out.trigger
                                                    : out.expansion;
    target = value.get<std::string>();
    return {};
}

std::expected<LooseSnippet, std::string> read_object(const nlohmann::json& value) {
    LooseSnippet out;
    std::array<bool, kFieldCount> seen{};
    for (const auto& [key, member] : value.items()) {
        const std::optional<Field> field = field_for_key(key);
        if (!field) {
            continue;
        }
        const auto index = static_cast<std::size_t>(*field);
        // A JSON object holds each key once, so a repeat here means two names of one field. "text"
        // together with "value" reports a duplicate `expansion`, the main name and not the one
        // used.
        if (seen[index]) {
            return std::unexpected(fmt::format("duplicate field `{}`", kFieldNames[index]));
        }
        seen[index] = true;
        if (auto read = read_field(out, *field, member); !read) {
            return std::unexpected(read.error());
        }
    }
    return out;
}

std::expected<LooseSnippet, std::string> read_array(const nlohmann::json& value) {
    // Besides rejecting long entries, this keeps the cast from index to Field below within the
    // four enumerators. Shorter arrays are fine: ["1", "brb"] sets only the id and trigger.
    if (value.size() > kFieldCount) {
        return std::unexpected(
            fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    LooseSnippet out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto read = read_field(out, static_cast<Field>(i), value[i]); !read) {
            return std::unexpected(read.error());
        }
    }
    return out;
}

}  // namespace

std::expected<LooseSnippet, std::string> read_loose_snippet(const nlohmann::json& value) {
    if (value.is_object()) {
        return read_object(value);
    }
    if (value.is_array()) {
        return read_array(value);
    }
    return std::unexpected(invalid_type(value, "struct LooseSnippet"));
}

}  // namespace wim_dax::text_rules
