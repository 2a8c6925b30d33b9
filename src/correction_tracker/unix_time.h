#pragma once

#include <chrono>
#include <cstdint>

namespace wim_dax::correction_tracker {

// Whole seconds of the wall clock since 1970; 0 for a clock set earlier.
inline std::int64_t unix_now_secs() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace wim_dax::correction_tracker
