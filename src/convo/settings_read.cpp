/*
 * Calls the getter once and wraps the record it returns as a copy.
 */
#include "convo/settings_read.h"

#include "settings/app_settings.h"

namespace wim_dax::convo {

settings::SettingsCopy read_settings(const std::function<settings::AppSettings()>& get_settings) {
    return settings::SettingsCopy(get_settings());
}

}  // namespace wim_dax::convo
