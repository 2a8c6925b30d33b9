#pragma once

// The tray icon as a StatusNotifierItem through libayatana-appindicator.

#include <expected>
#include <memory>
#include <string>

#include "platform/shell/window_host.h"

namespace wim_dax::gtk {

// Fails when no tray host (StatusNotifierWatcher) runs on the session bus, or there is no bus.
std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_ayatana_tray(
    const shell::TraySpec& spec);

}  // namespace wim_dax::gtk
