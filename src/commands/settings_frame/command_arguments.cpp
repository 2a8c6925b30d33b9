#include "commands/settings_frame/command_arguments.h"

#include <limits>

#include <fmt/core.h>

#include "platform/json/json_value_source.h"
#include "settings/settings_reader.h"

namespace wim_dax::commands::settings_frame {
namespace {

std::string invalid_argument(std::string_view command, std::string_view key,
                             std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    json::JsonValueSource source(value);
    return source.invalid_type(expected);
}

template <typename T>
std::expected<T, std::string> read(const nlohmann::json& value);

template <>
std::expected<bool, std::string> read(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        return std::unexpected(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

template <>
std::expected<std::string, std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a string"));
    }
    return value.get<std::string>();
}

template <typename Int>
std::expected<Int, std::string> read_unsigned(const nlohmann::json& value, std::string_view name) {
    if (!value.is_number()) {
        return std::unexpected(invalid_type(value, name));
    }
    json::JsonValueSource source(value);
    const json::JsonNumber number = *source.take_number();
    if (number.type == json::JsonNumber::Type::Float) {
        return std::unexpected(invalid_type(value, name));
    }
    // A value built in code rather than parsed may hold a non-negative number as signed.
    const bool negative = number.type == json::JsonNumber::Type::Signed && number.signed_value < 0;
    const std::uint64_t magnitude = number.type == json::JsonNumber::Type::Signed
                                        ? static_cast<std::uint64_t>(number.signed_value)
                                        : number.unsigned_value;
    if (negative || magnitude > std::numeric_limits<Int>::max()) {
        return std::unexpected(
            fmt::format("invalid value: {}, expected {}", json::describe_number(number), name));
    }
    return static_cast<Int>(magnitude);
}

template <>
std::expected<std::uint32_t, std::string> read(const nlohmann::json& value) {
    return read_unsigned<std::uint32_t>(value, "u32");
}

template <>
std::expected<std::uint64_t, std::string> read(const nlohmann::json& value) {
    return read_unsigned<std::uint64_t>(value, "u64");
}

template <>
std::expected<std::uint8_t, std::string> read(const nlohmann::json& value) {
    return read_unsigned<std::uint8_t>(value, "u8");
}

template <typename Float>
std::expected<Float, std::string> read_float(const nlohmann::json& value, std::string_view name) {
    if (!value.is_number()) {
        return std::unexpected(invalid_type(value, name));
    }
    return static_cast<Float>(value.get<double>());
}

template <>
std::expected<float, std::string> read(const nlohmann::json& value) {
    return read_float<float>(value, "f32");
}

template <>
std::expected<double, std::string> read(const nlohmann::json& value) {
    return read_float<double>(value, "f64");
}

template <typename Element>
std::expected<std::vector<Element>, std::string> read_list(const nlohmann::json& value) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence"));
    }
    std::vector<Element> elements;
    for (const auto& element : value) {
        std::expected<Element, std::string> read_element;
        if constexpr (std::is_same_v<Element, std::string>) {
            read_element = read<std::string>(element);
        } else {
            read_element = settings::read_settings_value<Element>(element);
        }
        if (!read_element) {
            return std::unexpected(read_element.error());
        }
        elements.push_back(std::move(*read_element));
    }
    return elements;
}

template <>
std::expected<std::vector<std::string>, std::string> read(const nlohmann::json& value) {
    return read_list<std::string>(value);
}

template <>
std::expected<std::vector<settings::DictionaryEntry>, std::string> read(
    const nlohmann::json& value) {
    return read_list<settings::DictionaryEntry>(value);
}

template <>
std::expected<std::vector<settings::ToneDefinition>, std::string> read(
    const nlohmann::json& value) {
    return read_list<settings::ToneDefinition>(value);
}

template <>
std::expected<std::vector<settings::Snippet>, std::string> read(const nlohmann::json& value) {
    return read_list<settings::Snippet>(value);
}

template <>
std::expected<settings::LogLevel, std::string> read(const nlohmann::json& value) {
    return settings::read_settings_value<settings::LogLevel>(value);
}

// Null reads as none; anything else as the value.
template <typename Value>
std::expected<std::optional<Value>, std::string> read_optional(const nlohmann::json& value) {
    if (value.is_null()) {
        return std::optional<Value>();
    }
    auto read_value = read<Value>(value);
    if (!read_value) {
        return std::unexpected(read_value.error());
    }
    return std::optional<Value>(std::move(*read_value));
}

template <>
std::expected<std::optional<std::string>, std::string> read(const nlohmann::json& value) {
    return read_optional<std::string>(value);
}

template <>
std::expected<std::optional<bool>, std::string> read(const nlohmann::json& value) {
    return read_optional<bool>(value);
}

template <>
std::expected<std::optional<std::vector<std::string>>, std::string> read(
    const nlohmann::json& value) {
    return read_optional<std::vector<std::string>>(value);
}

template <>
std::expected<std::map<std::string, std::string>, std::string> read(const nlohmann::json& value) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "a map"));
    }
    std::map<std::string, std::string> entries;
    for (const auto& [key, element] : value.items()) {
        auto text = read<std::string>(element);
        if (!text) {
            return std::unexpected(text.error());
        }
        entries.emplace(key, std::move(*text));
    }
    return entries;
}

template <typename T>
constexpr bool is_optional = false;
template <typename T>
constexpr bool is_optional<std::optional<T>> = true;

}  // namespace

template <typename T>
std::expected<T, std::string> decode_argument(std::string_view command,
                                              const nlohmann::json& arguments,
                                              std::string_view key) {
    const bool present = arguments.is_object() && arguments.contains(key);
    if (!present) {
        if constexpr (is_optional<T>) {
            return T();
        } else {
            return std::unexpected(fmt::format("command {} missing required key {}", command, key));
        }
    }
    auto value = read<T>(arguments.at(key));
    if (!value) {
        return std::unexpected(invalid_argument(command, key, value.error()));
    }
    return std::move(*value);
}

template std::expected<bool, std::string> decode_argument(std::string_view, const nlohmann::json&,
                                                          std::string_view);
template std::expected<std::uint32_t, std::string> decode_argument(std::string_view,
                                                                   const nlohmann::json&,
                                                                   std::string_view);
template std::expected<std::uint64_t, std::string> decode_argument(std::string_view,
                                                                   const nlohmann::json&,
                                                                   std::string_view);
template std::expected<float, std::string> decode_argument(std::string_view, const nlohmann::json&,
                                                           std::string_view);
template std::expected<double, std::string> decode_argument(std::string_view, const nlohmann::json&,
                                                            std::string_view);
template std::expected<std::string, std::string> decode_argument(std::string_view,
                                                                 const nlohmann::json&,
                                                                 std::string_view);
template std::expected<std::optional<std::string>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::vector<std::string>, std::string> decode_argument(std::string_view,
                                                                              const nlohmann::json&,
                                                                              std::string_view);

template std::expected<std::uint8_t, std::string> decode_argument(std::string_view,
                                                                  const nlohmann::json&,
                                                                  std::string_view);
template std::expected<std::optional<bool>, std::string> decode_argument(std::string_view,
                                                                         const nlohmann::json&,
                                                                         std::string_view);
template std::expected<std::optional<std::vector<std::string>>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::map<std::string, std::string>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::vector<settings::DictionaryEntry>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::vector<settings::ToneDefinition>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::vector<settings::Snippet>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<settings::LogLevel, std::string> decode_argument(std::string_view,
                                                                        const nlohmann::json&,
                                                                        std::string_view);

}  // namespace wim_dax::commands::settings_frame
