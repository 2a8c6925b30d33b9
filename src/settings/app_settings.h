#pragma once

// The one settings record of the application. Its fields are declared in app_settings_fields.def,
// whose order is that of the JSON text form and of the array form; each holds the value a missing
// key reads as.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_defaults.h"
#include "settings/settings_types.h"

namespace wim_dax::settings {

struct AppSettings {
#define WIM_DAX_SETTING(name, type, value, ...) type name = value;
#include "settings/app_settings_fields.def"

    // The JSON text form: declaration order, shortest floats, compact.
    std::expected<std::string, std::string> serialize() const;

    bool operator==(const AppSettings&) const = default;
};

// The record with every default, as used when nothing is stored.
AppSettings default_settings();

}  // namespace wim_dax::settings
