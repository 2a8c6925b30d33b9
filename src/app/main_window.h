#pragma once

// The main window (the web view window labelled "main"): its creation, bringing it to the
// front on request, its re-show after page loads and after its page's process ended.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/shell/app.h"
#include "ui/window_labels.h"

namespace wim_dax::app {

inline constexpr std::string_view kMainWindowLabel = ui::kMainWindowLabel;

// Whether the main window is meant to be on screen; registered first by setup.
struct MainWindowVisibleFlag {
    std::atomic<bool> visible{false};
};

// Creates the main window on `url`, hidden when `hidden`; shown, it does not take the focus. Its
// web data goes to `data_dir`
// when one is given (portable mode).
std::expected<void, std::string> create_main_window(const shell::AppHandle& app,
                                                    const std::string& url, bool hidden,
                                                    std::optional<std::filesystem::path> data_dir);

// Whether a show brings the window to the front with the keyboard: only when the person asked
// for the window. A show of the program's own (its start, a page load) leaves the focus with the
// application the person is in, so that a dictation goes there.
enum class Focus { Take, Leave };

// From any thread: marks the window as meant to be visible and has the main thread show it with
// the focus.
void show_main_window(const shell::AppHandle& app);
// The same for a show the person did not ask for: the focus stays where it is.
void show_main_window_unfocused(const shell::AppHandle& app);

// On the main thread: every step is tried, and each failure logged.
void show_main_window_now(const shell::AppHandle& app, Focus focus);

// After `delay`, on the main thread, shows the main window without the focus if it is still
// meant to be visible.
void schedule_main_window_show(const shell::AppHandle& app, std::chrono::nanoseconds delay);

// The main window's page-load handler: a finished load re-shows it while it is meant to be
// visible.
void on_main_page_load(const shell::AppHandle& app, bool finished);

// Reloads the window whose page's process ended; the main window is shown again 250 ms later
// when it is meant to be visible.
void on_web_content_terminated(const shell::AppHandle& app, std::string_view label);

}  // namespace wim_dax::app
