#pragma once

// Single settings read through the service, for code that needs one of them and should not
// compile the settings record (and every header of its field types) to get it.

#include <string>

namespace wim_dax::settings {

class SettingsService;

// The model chosen for dictation; empty when none is.
std::string selected_model(SettingsService& settings);

}  // namespace wim_dax::settings
