#pragma once

// The command layer's side of a setting command: the named argument decoded strictly into the
// operation's type (a wrong JSON type, a negative, fractional or too large number for an
// unsigned one, or a missing argument is the bridge's error, and the operation does not run),
// and the operation's result as the page's answer.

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

namespace wim_dax::commands::settings_frame {

// The data for the page (null for a command without a value), or the text it shows.
using CommandAnswer = std::expected<nlohmann::json, std::string>;

// Defined for bool, std::uint8_t, std::uint32_t, std::uint64_t, float, double, std::string,
// std::vector<std::string>, std::map<std::string, std::string> (an object of texts), lists of
// DictionaryEntry, ToneDefinition and Snippet (each as an object or an array), LogLevel (as
// the settings file holds it), and
// std::optional of std::string, bool and std::vector<std::string> (null or absent: none).
template <typename T>
std::expected<T, std::string> decode_argument(std::string_view command,
                                              const nlohmann::json& arguments,
                                              std::string_view key);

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

}  // namespace wim_dax::commands::settings_frame
