#pragma once

// The setter commands that follow from the settings' declarations (app_settings_fields.def): a
// setting that names its setter's argument gets `change_<name>_setting`, which stores the value
// as it comes. Each setting has a row here, named after it; a row without arguments is no
// command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "command_frame/declarations/command_declaration.h"
#include "settings/app_settings.h"

namespace wim_dax::command_frame::router::setting_setters {

using declarations::CommandMode;
using declarations::CommandRow;
using declarations::Signature;

// The declaration's setter column: the argument's name, or {} for none.
consteval std::string_view argument_of(std::string_view argument) {
    return argument;
}

// The signature routine of a setter that takes a `T`; a setter of another type does not compile.
template <typename T>
consteval Signature signature_of(std::string_view argument) {
    if (argument.empty()) {
        return Signature::Text;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return Signature::FlagSetter;
    } else if constexpr (std::is_same_v<T, float>) {
        return Signature::Float32Setter;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return Signature::Uint32Setter;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Signature::TextSetter;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return Signature::NullableTextSetter;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return Signature::TextListSetter;
    } else {
        throw "a declared setter takes bool, float, uint32, a string, an optional string or a "
              "list of strings";
    }
}

namespace rows {
using namespace settings;
#define WIM_DAX_SETTING(name, type, value, normalisation, group, access, wire, setter, docs)    \
    inline constexpr CommandRow name{                                                           \
        "change_" #name "_setting", CommandMode::DeliveringThread, argument_of(setter), {}, {}, \
        signature_of<type>(setter)};
#include "settings/app_settings_fields.def"
}  // namespace rows

inline constexpr std::size_t kCount = 0
#define WIM_DAX_SETTING(name, ...) +(rows::name.arguments.empty() ? 0 : 1)
#include "settings/app_settings_fields.def"
    ;

// The rows of the settings that declare a setter, in the settings' order.
inline constexpr auto kRows = [] {
    std::array<CommandRow, kCount> declared{};
    std::size_t next = 0;
    for (const CommandRow* row : {
#define WIM_DAX_SETTING(name, ...) &rows::name,
#include "settings/app_settings_fields.def"
         }) {
        if (!row->arguments.empty()) {
            declared[next++] = *row;
        }
    }
    return declared;
}();

}  // namespace wim_dax::command_frame::router::setting_setters
