#pragma once

#include <string>

namespace wim_dax::platform::native_bridge {

// The capabilities text: whether the sound server answers, the two permissions (always given
// here), the programs playing sound other than this one, one per process id, and the sources
// that are not monitors.
std::string meeting_capabilities_text();

}  // namespace wim_dax::platform::native_bridge
