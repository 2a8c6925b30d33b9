/*
 * Passes settings reads and updates on to the shared service, and notes whether a failed update
 * was refused by the change itself.
 */
#include "text_rules/service_settings_access.h"

#include "settings/app_settings.h"

namespace wim_dax::text_rules {

settings::AppSettings ServiceSettingsAccess::get_settings() {
    return settings_->get_settings();
}

std::expected<void, std::string> ServiceSettingsAccess::update_settings(
    const SettingsChange& change) {
    bool refused = false;
    auto updated = settings_->try_update_settings([&](settings::AppSettings& s) {
        auto changed = change(s);
        refused = !changed;
        return changed;
    });
    // An error that `change` did not cause sets the flag; a success or a refusal clears it.
    unsaved_ = !updated && !refused;
    return updated;
}

}  // namespace wim_dax::text_rules
