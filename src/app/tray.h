#pragma once

// The tray icon of the application: built once by setup, registered as shared state when the
// desktop has a tray host.

#include <memory>

#include "platform/shell/app.h"

namespace wim_dax::app {

struct TrayIconState {
    std::shared_ptr<shell::TrayIcon> icon;
};

// Builds the tray with its menu; without a tray host it logs the failure and the application
// goes on without one.
void build_tray(const shell::AppHandle& app);

// Brings the tray menu up to date with the tray state last shown; the menu is fixed for now.
void rebuild_tray_menu(const shell::AppHandle& app);

// Shows or hides the registered tray icon; without one it logs that and does nothing.
void set_tray_visibility(const shell::AppHandle& app, bool visible);

}  // namespace wim_dax::app
