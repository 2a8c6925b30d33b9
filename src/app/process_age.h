#pragma once

// How long ago the kernel started this process, for the start-up's own timings.

#include <chrono>
#include <optional>

namespace wim_dax::app {

// The time since the process was started; none where /proc does not say.
std::optional<std::chrono::milliseconds> process_age();

}  // namespace wim_dax::app
