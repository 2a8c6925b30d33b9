#pragma once

// The command layer's side of a setting command: the named argument decoded strictly into the
// operation's type (a wrong JSON type, a negative, fractional or too large number for an
// unsigned one, or a missing argument is the bridge's error, and the operation does not run),
// and the operation's result as the page's answer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_records.h"

namespace wim_dax::command_frame::settings_frame {

// The data for the page (null for a command without a value), or the text it shows.
using CommandAnswer = std::expected<nlohmann::json, std::string>;

// Defined for bool, std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t (also the size type),
// std::int64_t, float (any number, rounded to the nearest), double, std::string,
// std::vector<std::string>, std::map<std::string, std::string> (an object of texts), the records
// of the settings as the settings reader reads them (an object or an array), lists of
// DictionaryEntry, ToneDefinition and Snippet, LogLevel (as the settings file holds it), and
// std::optional of the scalars and of std::vector<std::string>: none when the key is missing or
// null, or the body is no object.
//
// Refusals: "invalid args `{key}` for command `{command}`: " followed by "command {command}
// missing required key {key}" (also for a body that is no object), by the bytes-body text for a
// binary body, or by the reader's description of the mismatch.
template <typename T>
std::expected<T, std::string> decode_argument(std::string_view command,
                                              const nlohmann::json& arguments,
                                              std::string_view key);

static_assert(std::is_same_v<std::size_t, std::uint64_t>, "the size decoder is the u64 one");

// "state not managed for field `{key}` on command `{command}`": a shared object the command
// needs is not there.
std::string state_not_managed(std::string_view command, std::string_view key);

// Decodes the argument under `key` and runs `operation` with it.
template <typename T, typename Operation>
CommandAnswer run_setting_command(std::string_view command, const nlohmann::json& arguments,
                                  std::string_view key, Operation&& operation) {
    auto value = decode_argument<T>(command, arguments, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    auto result = std::forward<Operation>(operation)(std::move(*value));
    if (!result) {
        return std::unexpected(result.error());
    }
    if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
        return nlohmann::json(nullptr);
    } else {
        return nlohmann::json(*result);
    }
}

}  // namespace wim_dax::command_frame::settings_frame
