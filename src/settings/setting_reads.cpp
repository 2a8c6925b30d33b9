/*
 * Asks the service for its record on each call and returns one field by value.
 */
#include "settings/setting_reads.h"

#include "settings/app_settings.h"
#include "settings/settings_service.h"

namespace wim_dax::settings {

std::string selected_model(SettingsService& settings) {
    return settings.get_settings().selected_model;
}

}  // namespace wim_dax::settings
