#pragma once

// The recording overlay as a window of the GTK host, and the displays as GDK lists them.

#include <atomic>
#include <memory>
#include <vector>

#include "overlay/overlay_window.h"
#include "platform/gtk/gtk_window_host.h"

namespace wim_dax::gtk {

// GDK's monitors in its order, in logical geometry; the main one is the primary monitor.
overlay::DisplayLayout gdk_display_layout();

class GtkOverlayWindow final : public overlay::OverlayWindowHost {
public:
    // `start_scripts` run in the page before its own.
    explicit GtkOverlayWindow(std::shared_ptr<GtkWindowHost> host,
                              std::vector<std::string> start_scripts = {});

    bool exists() const override;
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::json& payload) override;
    std::expected<void, std::string> create(const overlay::OverlayWindowSpec& spec) override;
    std::expected<void, std::string> resize(overlay::OverlaySize size) override;
    std::expected<void, std::string> move(overlay::OverlayPoint position) override;
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> hide() override;
    overlay::DisplayLayout displays() const override;

private:
    std::shared_ptr<GtkWindowHost> host_;
    std::vector<std::string> start_scripts_;
    std::atomic<bool> built_{false};
    overlay::OverlaySize size_;  // main thread
    overlay::OverlayPoint position_;
};

}  // namespace wim_dax::gtk
