/*
 * Forwards each overlay window operation to the shared GTK window host under one fixed label, and
 * reads the monitor layout from GDK. The host sets position and size in a single call, so this
 * class remembers both, and a change to one resends the other. A successful create must come
 * first: it fills in that remembered geometry and turns the exists flag on.
 */
#include "platform/gtk/gtk_overlay_window.h"

#include <gtk/gtk.h>

#include "actions/dictation/dictation_layers.h"

namespace wim_dax::gtk {
namespace {

constexpr std::string_view kLabel = actions::dictation::kOverlayLabel;

// Drops the fraction towards zero, so 10.9 becomes 10 and -10.9 becomes -10.
int whole(double value) {
    return static_cast<int>(value);
}

}  // namespace

overlay::DisplayLayout gdk_display_layout() {
    overlay::DisplayLayout layout;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the result is an empty list, so callers must cope with having no displays.
    if (!display) {
        return layout;
    }
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        if (monitor == primary) {
            // Taken before the push below, so the current size is the index this monitor is about
            // to get. If GDK names no primary monitor, nothing matches and main keeps its default.
            layout.main = layout.displays.size();
        }
        layout.displays.push_back({.x = static_cast<double>(area.x),
                                   .y = static_cast<double>(area.y),
                                   .width = static_cast<double>(area.width),
                                   .height = static_cast<double>(area.height),
                                   .scale = gdk_monitor_get_scale_factor(monitor)});
    }
    return layout;
}

GtkOverlayWindow::GtkOverlayWindow(std::shared_ptr<GtkWindowHost> host,
                                   std::vector<std::string> start_scripts)
    : host_(std::move(host)), start_scripts_(std::move(start_scripts)) {}

bool GtkOverlayWindow::exists() const {
    // Pairs with the release store in create: a thread that reads true here also sees what create
    // wrote before it.
    return built_.load(std::memory_order_acquire);
}

std::expected<void, std::string> GtkOverlayWindow::emit(std::string_view event,
                                                        const nlohmann::json& payload) {
    return host_->emit_to(kLabel, event, payload);
}

std::expected<void, std::string> GtkOverlayWindow::create(const overlay::OverlayWindowSpec& spec) {
    // The start scripts are copied rather than moved, so a create that failed can be tried again
    // with the same scripts.
    auto created = host_->create_overlay({.label = std::string(kLabel),
                                          .url = spec.url,
                                          .title = std::string(overlay::kOverlayTitle),
                                          .width = spec.size.width,
                                          .height = spec.size.height,
                                          .visible = false,
                                          .focused = false,
                                          .start_scripts = start_scripts_},
                                         whole(spec.position.x), whole(spec.position.y));
    // A failure, such as a label already in use, leaves the remembered geometry and the flag as
    // they were.
    if (!created) {
        return created;
    }
    size_ = spec.size;
    position_ = spec.position;
    built_.store(true, std::memory_order_release);
    return {};
}

// After a create at (100, 50) with 300x80, a resize to 400x80 sends 100, 50, 400, 80.
std::expected<void, std::string> GtkOverlayWindow::resize(overlay::OverlaySize size) {
    size_ = size;
    return host_->set_geometry(kLabel, whole(position_.x), whole(position_.y), size.width,
                               size.height);
}

std::expected<void, std::string> GtkOverlayWindow::move(overlay::OverlayPoint position) {
    // Stored unrounded and before the host answers, so the new position stays remembered even if
    // the call fails.
    position_ = position;
    return host_->set_geometry(kLabel, whole(position.x), whole(position.y), size_.width,
                               size_.height);
}

std::expected<void, std::string> GtkOverlayWindow::show() {
    return host_->show(kLabel);
}

std::expected<void, std::string> GtkOverlayWindow::hide() {
    return host_->hide(kLabel);
}

overlay::DisplayLayout GtkOverlayWindow::displays() const {
    return gdk_display_layout();
}

}  // namespace wim_dax::gtk
