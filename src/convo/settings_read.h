#pragma once

// The controller's settings as a copy. The services answer a whole record by value, which only
// the unit that calls them must know; the rest reads its fields through their headers.

#include <functional>

#include "settings/settings_copy.h"

namespace wim_dax::convo {

settings::SettingsCopy read_settings(const std::function<settings::AppSettings()>& get_settings);

}  // namespace wim_dax::convo
