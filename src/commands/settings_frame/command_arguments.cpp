#include "commands/settings_frame/command_arguments.h"

#include <limits>

#include <fmt/core.h>

#include "platform/json/json_value_source.h"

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

template <>
std::expected<std::optional<std::string>, std::string> read(const nlohmann::json& value) {
    if (value.is_null()) {
        return std::optional<std::string>();
    }
    auto text = read<std::string>(value);
    if (!text) {
        return std::unexpected(text.error());
    }
    return std::optional<std::string>(std::move(*text));
}

template <>
std::expected<std::vector<std::string>, std::string> read(const nlohmann::json& value) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence"));
    }
    std::vector<std::string> texts;
    for (const auto& element : value) {
        auto text = read<std::string>(element);
        if (!text) {
            return std::unexpected(text.error());
        }
        texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace

template <typename T>
std::expected<T, std::string> decode_argument(std::string_view command,
                                              const nlohmann::json& arguments,
                                              std::string_view key) {
    const bool present = arguments.is_object() && arguments.contains(key);
    if (!present) {
        if constexpr (std::is_same_v<T, std::optional<std::string>>) {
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

}  // namespace wim_dax::commands::settings_frame
