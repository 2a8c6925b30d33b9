#pragma once

// Where no tray can bring the main window up, a window closed or never shown (a hidden start)
// leaves the app running for its shortcuts: the user learns this once per run, with the ways to
// the window and out.

#include "platform/shell/app.h"

namespace wim_dax::app {

inline constexpr std::string_view kStillRunningSummary = "Wim Dax is running in the background";
inline constexpr std::string_view kStillRunningBody =
    "Its shortcuts keep working. Start Wim Dax again to open its window, and press Ctrl+Q in the "
    "window to quit.";

// Main thread: logs the notice and shows it as a desktop notification, the first time only.
void tell_still_running_once(const shell::AppHandle& app);

}  // namespace wim_dax::app
