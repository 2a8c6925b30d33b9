#pragma once

// The provider of a refinement command: the first entry of `post_process_providers` whose id
// equals the one sent, byte for byte.

#include <string>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::command_frame::settings_frame {

settings::PostProcessProvider* find_post_process_provider(settings::AppSettings& settings,
                                                          std::string_view id);
const settings::PostProcessProvider* find_post_process_provider(
    const settings::AppSettings& settings, std::string_view id);

// "Provider '<id>' not found".
std::string provider_not_found(std::string_view id);

}  // namespace wim_dax::command_frame::settings_frame
