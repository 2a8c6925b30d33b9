/*
 * Builds the starting settings: the field defaults plus the values derived from other fields.
 */
#include "settings/app_settings.h"

namespace wim_dax::settings {

AppSettings default_settings() {
    AppSettings settings;
    settings.bindings = default_shortcut_bindings();
    for (const auto& provider : settings.post_process_providers) {
        settings.post_process_api_key_status[provider.id] = false;
    }
    // front() is undefined on an empty list, so without prompts the selection keeps its field
    // default.
    if (!settings.post_process_prompts.empty()) {
        settings.post_process_selected_prompt_id = settings.post_process_prompts.front().id;
    }
    return settings;
}

}  // namespace wim_dax::settings
