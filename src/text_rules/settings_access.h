#pragma once

#include "settings/app_settings.h"

namespace wim_dax::text_rules {

// How the text rules reach the process-wide settings: read a copy, change it, store the whole
// record back. Storing also announces settings-changed.
class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;

    virtual settings::AppSettings get_settings() = 0;
    virtual void write_settings(settings::AppSettings settings) = 0;
};

}  // namespace wim_dax::text_rules
