/*
 * Wraps the record from get_settings in a SettingsCopy, here where its definition is included.
 */
#include "text_rules/settings_access.h"

#include "settings/app_settings.h"

namespace wim_dax::text_rules {

settings::SettingsCopy read_copy(SettingsAccess& access) {
    return settings::SettingsCopy(access.get_settings());
}

}  // namespace wim_dax::text_rules
