#pragma once

// How a destination application treats its text field, and how long and how often its field
// is watched after a paste.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace wim_dax::correction_tracker {

enum class AppBehavior { Persistent, Ephemeral, Unknown };

std::string_view behavior_name(AppBehavior behavior);

struct MonitorTiming {
    std::uint64_t fast_poll_ms = 0;
    std::uint64_t steady_poll_ms = 0;
    std::uint64_t fast_phase_ms = 0;
    std::uint32_t window_secs = 0;
    bool operator==(const MonitorTiming&) const = default;
};

MonitorTiming monitor_timing(AppBehavior behavior);

// Linux window classes of common builds are first taken for the id the rules know.
AppBehavior classify_app(std::string_view bundle_id);

}  // namespace wim_dax::correction_tracker
