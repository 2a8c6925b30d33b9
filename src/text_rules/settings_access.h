#pragma once

#include <expected>
#include <functional>
#include <string>

#include "settings/settings_copy.h"
#include "settings/settings_types.h"

namespace wim_dax::text_rules {

// Edits a copy of the settings; a sentence refuses the change.
using SettingsChange = std::function<std::expected<void, std::string>(settings::AppSettings&)>;

// How the text rules reach the process-wide settings: read a copy, or change a fresh copy and
// store the whole record back under the one lock of every settings update, so that changes
// made at once never lose each other. Storing also announces settings-changed.
class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;

    virtual settings::AppSettings get_settings() = 0;
    // Nothing is stored when `change` refuses; its sentence is returned.
    virtual std::expected<void, std::string> update_settings(const SettingsChange& change) = 0;
};

// get_settings as a copy, for code that reads its fields without the record's definition.
settings::SettingsCopy read_copy(SettingsAccess& access);

}  // namespace wim_dax::text_rules
