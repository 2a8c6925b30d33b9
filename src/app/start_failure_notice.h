#pragma once

// A start that must stop says why where the person looks: started by the login entry or a
// desktop's binding, the program has no terminal, and the log is not where anyone looks.

#include <string>
#include <string_view>

namespace wim_dax::app {

inline constexpr std::string_view kCouldNotStartSummary = "Wim Dax could not start";

// A desktop start's main thread, on its way out: shows `reason` in a desktop notification and
// returns once the notification service took it, or after a bounded wait. Without a service
// the reason stays where it already is, on standard error and in the log.
void tell_why_start_stopped(const std::string& reason);

}  // namespace wim_dax::app
