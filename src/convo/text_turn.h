#pragma once

// The pieces of a typed turn that do not need the network: the model's instructions per mode
// and the settings coach's markers.

#include <string>
#include <string_view>
#include <vector>

#include "convo/convo_records.h"

namespace wim_dax::convo {

// The instructions for a session as it stands (the catalogue only for the settings coach).
std::string system_prompt(const ConvoSessionState& session,
                          const std::vector<SettingsCatalogEntry>& catalog,
                          std::string_view user_message);

// One "open_setting" suggestion per [[SETTING:id]] marker, left to right, duplicates kept.
std::vector<ConvoActionSuggestion> setting_suggestions(std::string_view answer);

// The answer without its markers and the white space before each.
std::string without_setting_markers(std::string_view answer);

}  // namespace wim_dax::convo
