#pragma once

// Bringing the main window (the web view window labelled "main") to the front on request.

#include <atomic>

#include "platform/shell/app.h"

namespace wim_dax::app {

// Whether the main window is meant to be on screen; registered first by setup.
struct MainWindowVisibleFlag {
    std::atomic<bool> visible{false};
};

// From any thread: marks the window as meant to be visible and has the main thread show it.
void show_main_window(const shell::AppHandle& app);

// On the main thread: every step is tried, and each failure logged.
void show_main_window_now(const shell::AppHandle& app);

}  // namespace wim_dax::app
