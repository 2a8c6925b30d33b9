#pragma once

#include <string>

namespace wim_dax::settings {

// The shortest decimal that reads back as the same value, laid out as JSON writers of this
// program always have: "1.0", "0.85", "1e20", "1.5e-7". Callers handle non-finite values.
std::string format_shortest(double value);
std::string format_shortest(float value);

}  // namespace wim_dax::settings
