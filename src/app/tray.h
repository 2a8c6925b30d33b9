#pragma once

// The tray icon of the application: built once by setup, registered as shared state when the
// desktop has a tray host.

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "platform/shell/app.h"
#include "tray/tray_controller.h"

namespace wim_dax::app {

struct TrayIconState {
    std::shared_ptr<shell::TrayIcon> icon;
};

// The tray's state, icon and menu; registered whether or not a tray host runs.
struct DesktopTray {
    std::shared_ptr<tray::TrayController> controller;
    std::atomic<bool> light{false};  // the main window's theme is light
};

// Builds the tray with its menu, also without a tray host, whose absence is the error: the
// application then goes on without a tray icon.
std::expected<void, std::string> build_tray(const shell::AppHandle& app);

// Brings the tray menu up to date with the tray state last shown.
void rebuild_tray_menu(const shell::AppHandle& app);

// Shows or hides the registered tray icon; without one it logs that and does nothing.
void set_tray_visibility(const shell::AppHandle& app, bool visible);

// The tray as dictation reaches it: the registered tray of the moment, else only the state.
std::shared_ptr<actions::dictation::Tray> dictation_tray(const shell::AppHandle& app);

// Main thread: the main window's theme changed.
void on_tray_theme_changed(const shell::AppHandle& app, bool dark);

}  // namespace wim_dax::app
