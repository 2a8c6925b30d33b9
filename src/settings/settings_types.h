#pragma once

// The settings' types apart from the record's field list: the nested records, the enums, the
// voice presets, and the record itself declared. A header that only names AppSettings includes
// this, so that a field declared or changed rebuilds only the code that reads the record.

#include <map>
#include <string>

#include "settings/settings_enums.h"
#include "settings/settings_records.h"
#include "settings/voice_presets.h"

namespace wim_dax::settings {

// The maps whose types would otherwise carry a comma into the declaration's macro.
using ShortcutBindings = std::map<std::string, ShortcutBinding>;
using StringMap = std::map<std::string, std::string>;
using FlagMap = std::map<std::string, bool>;

struct AppSettings;

}  // namespace wim_dax::settings
