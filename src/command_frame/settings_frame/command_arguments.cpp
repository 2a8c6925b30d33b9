/*
 * Turns one named argument of a command's JSON body into a typed value or an error text.
 * decode_argument finds the value, decode_found checks path texts and then converts, and
 * read_value picks between read_list for vectors and a read specialisation, with the settings
 * reader for types that have none. Conversion errors come up as bare reasons and gain the command
 * and key once, in decode_found. No state is kept between calls. The template bodies live here, so
 * the instantiations at the end decide which types other sources can link against.
 */
#include "command_frame/settings_frame/command_arguments.h"

#include <algorithm>
#include <limits>

#include <fmt/core.h>

#include "platform/file_access/caller_files.h"
#include "platform/json/json_value_source.h"
#include "settings/settings_reader.h"
#include "settings/settings_types.h"

namespace wim_dax::command_frame::settings_frame {
namespace {

// The text names the key first although the command comes first in the parameters; all three are
// string views, so swapped arguments would compile unnoticed. Command "c", key "id" and reason "r"
// give "invalid args `id` for command `c`: r".
std::string invalid_argument(std::string_view command, std::string_view key,
                             std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Describes the value actually found against `expected`, which is either a phrase such as "a
// boolean" or a type name such as "u32". The result is a bare reason without command or key.
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    json::JsonValueSource source(value);
    return source.invalid_type(expected);
}

// Records of the settings (and what else the settings reader reads) go through that reader.
template <typename T>
std::expected<T, std::string> read(const nlohmann::json& value) {
    // Reached for types without a specialisation below, such as LogLevel or Snippet. A
    // specialisation has to be declared before the first use of read for its type, or the program
    // is ill-formed.
    return settings::read_settings_value<T>(value);
}

// No coercion: 0, 1, "true" and null are all refused.
template <>
std::expected<bool, std::string> read(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        return std::unexpected(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

// Numbers are not turned into text, and null is refused too; an optional argument has its null
// handled before it gets here.
template <>
std::expected<std::string, std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a string"));
    }
    return value.get<std::string>();
}

// Shared by the four unsigned widths. The number is widened to 64 bits, compared with the maximum
// of Int and then narrowed, so for u8 255 passes while 256 and -1 are refused by value and "7" by
// type.
template <typename Int>
std::expected<Int, std::string> read_unsigned(const nlohmann::json& value, std::string_view name) {
    if (!value.is_number()) {
        return std::unexpected(invalid_type(value, name));
    }
    json::JsonValueSource source(value);
    // Dereferenced unchecked, which relies on the is_number test above.
    const json::JsonNumber number = *source.take_number();
    // A number parsed with a fraction or exponent is a float even when it is whole, so 3.0 is
    // refused where 3 passes.
    if (number.type == json::JsonNumber::Type::Float) {
        return std::unexpected(invalid_type(value, name));
    }
    // A value built in code rather than parsed may hold a non-negative number as signed.
    const bool negative = number.type == json::JsonNumber::Type::Signed && number.signed_value < 0;
    // A negative number wraps here: -1 becomes 18446744073709551615. For u64 that equals the
    // maximum and would pass the range test, so the separate `negative` flag is what refuses it.
    const std::uint64_t magnitude = number.type == json::JsonNumber::Type::Signed
                                        ? static_cast<std::uint64_t>(number.signed_value)
                                        : number.unsigned_value;
    if (negative || magnitude > std::numeric_limits<Int>::max()) {
        return std::unexpected(
            fmt::format("invalid value: {}, expected {}", json::describe_number(number), name));
    }
    // Lossless, as the value was just shown to fit Int.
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

template <>
std::expected<std::uint16_t, std::string> read(const nlohmann::json& value) {
    return read_unsigned<std::uint16_t>(value, "u16");
}

// Differs from the unsigned readers in that a signed number needs no range test, while an unsigned
// one may be too large.
template <>
std::expected<std::int64_t, std::string> read(const nlohmann::json& value) {
    constexpr std::string_view name = "i64";
    if (!value.is_number()) {
        return std::unexpected(invalid_type(value, name));
    }
    json::JsonValueSource source(value);
    const json::JsonNumber number = *source.take_number();
    if (number.type == json::JsonNumber::Type::Float) {
        return std::unexpected(invalid_type(value, name));
    }
    // Parsed negative numbers arrive here; the JSON library stores parsed non-negative integers as
    // unsigned, so 5 takes the path below.
    if (number.type == json::JsonNumber::Type::Signed) {
        return number.signed_value;
    }
    // The limit is cast to unsigned so that both sides compare in the same type:
    // 9223372036854775807 passes and 9223372036854775808 is refused.
    if (number.unsigned_value >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(
            fmt::format("invalid value: {}, expected {}", json::describe_number(number), name));
    }
    return static_cast<std::int64_t>(number.unsigned_value);
}

// Any number, rounded once to the nearest value of the type (an integer is not first made a
// double, which could round it twice).
template <typename Float>
std::expected<Float, std::string> read_float(const nlohmann::json& value, std::string_view name) {
    // Must come before the is_number_integer test, which is also true for unsigned values;
    // 18446744073709551615 would otherwise be fetched as a signed number and turn into -1.
    if (value.is_number_unsigned()) {
        return static_cast<Float>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return static_cast<Float>(value.get<std::int64_t>());
    }
    if (!value.is_number()) {
        return std::unexpected(invalid_type(value, name));
    }
    // Integers have returned by now, so what is left was stored as a double.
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

// True for std::vector of whatever element type; read_value uses it to choose read_list.
template <typename T>
constexpr bool is_list = false;
template <typename T>
constexpr bool is_list<std::vector<T>> = true;

// Lets decode_argument treat a missing key as a value rather than an error.
template <typename T>
constexpr bool is_optional = false;
template <typename T>
constexpr bool is_optional<std::optional<T>> = true;

// Declared ahead because read_list and read_value call each other, which also lets lists nest.
template <typename T>
std::expected<T, std::string> read_value(const nlohmann::json& value);

// All or nothing: the first element that fails ends the read and its reason is returned without
// its index. An empty array gives an empty vector.
template <typename Element>
std::expected<std::vector<Element>, std::string> read_list(const nlohmann::json& value) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence"));
    }
    std::vector<Element> elements;
    for (const auto& element : value) {
        auto read_element = read_value<Element>(element);
        if (!read_element) {
            return std::unexpected(read_element.error());
        }
        elements.push_back(std::move(*read_element));
    }
    return elements;
}

// Stands after the std::string specialisation because it uses it. One entry that is not a text
// refuses the whole map, so {"a": "x", "b": 1} gives no entries, and the reason does not name the
// entry's key.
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

// Entry point for a value already found. Lists are split off here because a function template
// cannot be partially specialised for std::vector<T>.
template <typename T>
std::expected<T, std::string> read_value(const nlohmann::json& value) {
    if constexpr (is_list<T>) {
        return read_list<typename T::value_type>(value);
    } else {
        return read<T>(value);
    }
}

// The value under `key`, or why the call gives none: a bytes body, or a missing key (any body
// that is not an object has none).
std::expected<const nlohmann::json*, std::string> argument_value(std::string_view command,
                                                                 const nlohmann::json& arguments,
                                                                 std::string_view key) {
    // Tested before the lookup: a bytes body is no object either and would otherwise be reported
    // as a missing key.
    if (arguments.is_binary()) {
        return std::unexpected(invalid_argument(
            command, key,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                        "payload",
                        command, key)));
    }
    // For a body that is not an object, end() is compared with itself below and the key counts as
    // missing.
    const auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
    if (found == arguments.end()) {
        return std::unexpected(invalid_argument(
            command, key, fmt::format("command {} missing required key {}", command, key)));
    }
    // Points into `arguments` without copying, so it is valid while the body lives unchanged. A
    // null under the key is found, not missing, and is left to the typed read.
    return &*found;
}

// Whether the argument `key` names a file or folder. Such a text goes to the file system, which
// would take it as cut at a NUL while the command judged the whole.
bool names_a_path(std::string_view key) {
    // The match is on the key's spelling, case included: "inputPath" and "output_dir" count,
    // "filepath" does not. "fileName" needs its own comparison because the ending has a capital F.
    // A new path argument gets the NUL check by following one of these spellings.
    constexpr std::string_view kEndings[] = {"Path", "Paths", "_path",    "_paths",
                                             "Dir",  "_dir",  "FileName", "file_name"};
    return key == "path" || key == "paths" || key == "fileName" ||
           std::ranges::any_of(kEndings, [&](std::string_view end) { return key.ends_with(end); });
}

// The NUL refusal when a path argument's text, or one of its texts, holds one.
std::expected<void, std::string> check_path_texts(std::string_view key,
                                                  const nlohmann::json& value) {
    if (!names_a_path(key)) {
        return {};
    }
    if (value.is_string()) {
        return file_access::check_no_nul(value.get_ref<const std::string&>());
    }
    // Numbers, booleans, null and objects pass here; whether they fit is decided by the typed read
    // that follows.
    if (!value.is_array()) {
        return {};
    }
    // The recursion keeps the same key, so nested arrays are covered as well. The first refusal
    // ends the walk, and an empty array passes.
    for (const auto& element : value) {
        if (auto whole = check_path_texts(key, element); !whole) {
            return whole;
        }
    }
    return {};
}

// The value found under `key`, read as T once its path texts pass.
template <typename T>
std::expected<T, std::string> decode_found(std::string_view command, std::string_view key,
                                           const nlohmann::json& found) {
    // Runs on the raw JSON before conversion, so one check serves single texts, lists and
    // optionals. Both failures below get their command and key here, which callers must not add
    // again.
    if (auto whole = check_path_texts(key, found); !whole) {
        return std::unexpected(invalid_argument(command, key, whole.error()));
    }
    auto value = read_value<T>(found);
    if (!value) {
        return std::unexpected(invalid_argument(command, key, value.error()));
    }
    return std::move(*value);
}

}  // namespace

// For a type that is not optional, a missing key and a null are different errors: the first is
// "missing required key", the second a refusal from the reader of T. An optional takes both as
// none.
template <typename T>
std::expected<T, std::string> decode_argument(std::string_view command,
                                              const nlohmann::json& arguments,
                                              std::string_view key) {
    // Has to be a compile-time choice, since the first branch names T::value_type, which bool or
    // float does not have.
    if constexpr (is_optional<T>) {
        // Missing, null, or a body that is not an object: none.
        const auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
        if (found == arguments.end() || found->is_null()) {
            return T();
        }
        // A value that is present is read as strictly as a required one: -1 for an optional u32 is
        // an error, not none.
        auto value = decode_found<typename T::value_type>(command, key, *found);
        if (!value) {
            return std::unexpected(value.error());
        }
        return T(std::move(*value));
    } else {
        // Its error already carries the command and key, so it is passed on unchanged.
        auto found = argument_value(command, arguments, key);
        if (!found) {
            return std::unexpected(found.error());
        }
        // The first star takes the pointer out of the expected, the second the JSON value it
        // points to.
        return decode_found<T>(command, key, **found);
    }
}

// As in invalid_argument, the key is printed before the command, the reverse of the parameter
// order.
std::string state_not_managed(std::string_view command, std::string_view key) {
    return fmt::format("state not managed for field `{}` on command `{}`", key, command);
}

// Other sources see just the declaration in the header, so a type used there without an
// instantiation here compiles but fails to link. A type is to be instantiated once, whether
// written out or through the macro below.
template std::expected<bool, std::string> decode_argument(std::string_view, const nlohmann::json&,
                                                          std::string_view);
template std::expected<std::uint32_t, std::string> decode_argument(std::string_view,
                                                                   const nlohmann::json&,
                                                                   std::string_view);
// Also serves std::size_t arguments, which the header asserts to be this same type.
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
template std::expected<std::uint16_t, std::string> decode_argument(std::string_view,
                                                                   const nlohmann::json&,
                                                                   std::string_view);
template std::expected<std::optional<bool>, std::string> decode_argument(std::string_view,
                                                                         const nlohmann::json&,
                                                                         std::string_view);
template std::expected<std::optional<std::vector<std::string>>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::map<std::string, std::string>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
// Lists of records go through read_list, which hands the elements one by one to the settings
// reader.
template std::expected<std::vector<settings::DictionaryEntry>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::vector<settings::ToneDefinition>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<std::vector<settings::Snippet>, std::string> decode_argument(
    std::string_view, const nlohmann::json&, std::string_view);
template std::expected<settings::LogLevel, std::string> decode_argument(std::string_view,
                                                                        const nlohmann::json&,
                                                                        std::string_view);

// Variadic so that a type with a comma in its template arguments, such as a std::map, would arrive
// whole. The semicolon is part of the macro, so the rows below have none.
#define WIM_DAX_DECODE(...)                                           \
    template std::expected<__VA_ARGS__, std::string> decode_argument( \
        std::string_view, const nlohmann::json&, std::string_view);
// Read from a JSON array of numbers from 0 to 255, so [1, 256] is refused; a bytes body is refused
// like for other required arguments.
WIM_DAX_DECODE(std::vector<std::uint8_t>)
WIM_DAX_DECODE(std::int64_t)
WIM_DAX_DECODE(std::optional<std::int64_t>)
WIM_DAX_DECODE(std::optional<std::uint32_t>)
WIM_DAX_DECODE(std::optional<std::uint64_t>)
WIM_DAX_DECODE(std::optional<float>)
WIM_DAX_DECODE(std::optional<double>)
WIM_DAX_DECODE(settings::ShortcutBinding)
WIM_DAX_DECODE(settings::PostProcessProvider)
WIM_DAX_DECODE(settings::LLMPrompt)
WIM_DAX_DECODE(settings::DictionaryEntry)
WIM_DAX_DECODE(settings::ToneDefinition)
WIM_DAX_DECODE(settings::WriteRule)
WIM_DAX_DECODE(settings::Snippet)
WIM_DAX_DECODE(settings::WatchFolderConfig)
WIM_DAX_DECODE(settings::TtsVoicePreset)
WIM_DAX_DECODE(settings::TtsVoicePresetInput)
WIM_DAX_DECODE(settings::TtsVoiceTuningSettings)
WIM_DAX_DECODE(settings::TtsStyleControlValue)
WIM_DAX_DECODE(std::vector<settings::WatchFolderConfig>)
WIM_DAX_DECODE(settings::ModelUnloadTimeout)
WIM_DAX_DECODE(settings::WatchFolderOutputFormat)
#undef WIM_DAX_DECODE

}  // namespace wim_dax::command_frame::settings_frame
