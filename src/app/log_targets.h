#pragma once

#include <string_view>

namespace wim_dax::app {

// The target of the application's own start-up and window messages.
inline constexpr std::string_view kRootLogTarget = "wim_dax";

}  // namespace wim_dax::app
