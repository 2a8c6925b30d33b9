#pragma once

// The tray icon as a StatusNotifierItem through libayatana-appindicator, with its menu
// rendered as a GtkMenu.
//
// Main thread only, but for what a call says otherwise; checked builds stop at a call from
// another (platform/threads/main_thread_guard.h).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell/window_host.h"
#include "platform/tray/tray_host.h"

namespace wim_dax::gtk {

// Fails when there is no session bus, no StatusNotifierWatcher on it, or no panel (host)
// behind the watcher: an icon that no panel shows is no tray.
std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_ayatana_tray(
    const shell::TraySpec& spec);

// Any thread (gdk-pixbuf loads only through thread-safe loaders): whether GdkPixbuf reads
// the image; its reason when it does not.
std::expected<void, std::string> read_tray_image(const std::filesystem::path& path);

struct AyatanaTrayOptions {
    std::string id;
    std::string title;
    std::optional<std::filesystem::path> icon;  // none: the desktop's microphone icon
    platform::tray::TrayClickHandler on_click;
    // On the main thread, for a click on the icon itself (left or middle) where the host
    // activates the item; a right click there pops up the menu.
    std::function<void()> on_activate;
    // Runs a closure on the main thread (the event loop's post).
    std::function<std::expected<void, std::string>(std::function<void()>)> post;
};

// The item's icon, menu and status change on the main thread whichever thread asks; its visibility
// is its Active or Passive status. Fails as create_ayatana_tray does.
std::expected<std::shared_ptr<platform::tray::TrayHost>, std::string> create_ayatana_tray_host(
    AyatanaTrayOptions options);

}  // namespace wim_dax::gtk
