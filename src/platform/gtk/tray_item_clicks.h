#pragma once

// The clicks on the tray item that libayatana-appindicator leaves unanswered. Ayatana exports
// the item's menu as a dbusmenu and answers neither Activate nor ContextMenu (SecondaryActivate
// only with a target item), while hosts such as swaybar send exactly those and draw no menu of
// their own. A filter on the session connection answers them before Ayatana's object sees them.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace wim_dax::gtk {

struct TrayItemClicks {
    std::function<void()> activate;      // Activate (left click) and SecondaryActivate (middle)
    std::function<void()> context_menu;  // ContextMenu (right click where the host draws none)
};

// Runs a closure on the main thread (the event loop's post).
using MainThreadPost = std::function<std::expected<void, std::string>(std::function<void()>)>;

// The process's shared session connection, or why there is none.
std::expected<GObjectPtr<GDBusConnection>, std::string> session_bus();

// Main thread. The handlers run on the main thread, and never once the filter is gone.
class TrayItemClickFilter {
public:
    // For the item Ayatana exports under `item_id` on the session bus.
    static std::expected<std::unique_ptr<TrayItemClickFilter>, std::string> install(
        const std::string& item_id, MainThreadPost post, TrayItemClicks clicks);
    TrayItemClickFilter(const TrayItemClickFilter&) = delete;
    TrayItemClickFilter& operator=(const TrayItemClickFilter&) = delete;
    ~TrayItemClickFilter();

private:
    TrayItemClickFilter(GObjectPtr<GDBusConnection> bus, std::shared_ptr<TrayItemClicks> clicks)
        : bus_(std::move(bus)), clicks_(std::move(clicks)) {}

    GObjectPtr<GDBusConnection> bus_;
    std::shared_ptr<TrayItemClicks> clicks_;
    guint filter_ = 0;
};

}  // namespace wim_dax::gtk
