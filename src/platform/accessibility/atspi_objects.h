#pragma once

// What the AT-SPI readers of this folder share: the one lock over libatspi, owners of the
// objects it hands out, and the reads every walk makes.

#include <sys/types.h>

#include <atspi/atspi.h>

#include <functional>
#include <mutex>
#include <optional>

#include "platform/accessibility/atspi_calls.h"
#include "platform/accessibility/gobject_ptr.h"

namespace wim_dax::accessibility {

// libatspi keeps process-wide state and is not thread-safe: every call goes under this lock.
std::mutex& atspi_mutex();

inline bool has_state(AtspiAccessible* object, AtspiStateType state) {
    const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

inline std::optional<pid_t> process_of(AtspiAccessible* object) {
    const auto [pid, error] = call_retrying_time_out(
        [object](GError** slot) { return atspi_accessible_get_process_id(object, slot); });
    if (error) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

struct AppWindow {
    AtspiAccessible* window;
    pid_t owner;
    bool active;
};

// Calls `visit` with each window of the applications on the bus whose process `wanted`
// accepts, the active windows of every application before any other window, until it returns
// true; whether one did. Under the lock. A read left unanswered sets `unanswered`.
bool visit_windows(const std::function<bool(pid_t owner)>& wanted,
                   const std::function<bool(const AppWindow& window)>& visit, bool& unanswered);

}  // namespace wim_dax::accessibility
