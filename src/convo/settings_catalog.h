#pragma once

// The settings coach's fixed catalogue of 21 user-facing settings, each with its current
// value rendered from the settings record and the settings section where it is changed.

#include <vector>

#include "convo/convo_records.h"
#include "settings/settings_types.h"

namespace wim_dax::convo {

std::vector<SettingsCatalogEntry> settings_catalog(const settings::AppSettings& settings);

}  // namespace wim_dax::convo
