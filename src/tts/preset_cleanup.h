#pragma once

// Bringing the speech settings back to a usable state after a speech model's files are gone.

#include <string_view>

#include "settings/settings_service.h"

namespace wim_dax::tts {

// Drops the presets whose model is `model_id` (exact), moves the selection off that model and,
// when nothing usable is left, falls back to the system voice. Writes the settings only when
// anything changed; never fails.
void remove_presets_for_deleted_model(settings::SettingsService& service,
                                      std::string_view model_id);

}  // namespace wim_dax::tts
