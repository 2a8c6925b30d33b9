#pragma once

// The variants of the settings enumerations by their own CamelCase names ("ctrl_shift_v" is
// "CtrlShiftV"), made from the one table of stored names.

#include <string>
#include <string_view>

#include "settings/settings_enums.h"

namespace wim_dax::settings {

std::string camel_case_of_stored_name(std::string_view stored);

template <SettingsEnum E>
std::string to_variant_name(E value) {
    return camel_case_of_stored_name(to_stored_name(value));
}

}  // namespace wim_dax::settings
