#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::text_rules {

// The text in Simplified Chinese for the language "zh-Hans", in Traditional Chinese (Taiwan
// standard) for "zh-Hant"; none for any other language or when the converter cannot start.
std::optional<std::string> convert_chinese_script(const settings::AppSettings& settings,
                                                  std::string_view text);

}  // namespace wim_dax::text_rules
