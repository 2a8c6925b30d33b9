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
#include "settings/settings_enums.h"
#include "settings/settings_records.h"
#include "settings/voice_presets.h"

namespace wim_dax::settings {

// The maps whose types would otherwise carry a comma into the declaration's macro.
using ShortcutBindings = std::map<std::string, ShortcutBinding>;
using StringMap = std::map<std::string, std::string>;
using FlagMap = std::map<std::string, bool>;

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
