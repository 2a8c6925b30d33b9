#pragma once

// Numbers the speech programs take on their command lines.

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::tts {

// The override when it exists and holds a number.
std::optional<double> override_number(const settings::TtsVoiceTuningSettings& tuning,
                                      std::string_view key);

// The shortest decimal that reads back as the same single-precision value, never with an
// exponent or a trailing ".0": 3 is "3", 1.25 is "1.25".
std::string shortest_float_text(double value);

}  // namespace wim_dax::tts
