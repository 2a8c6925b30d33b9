#pragma once

// The recording overlay as a window of the GTK host, and the displays as GDK lists them.
//
// A web view draws nothing while its window is unmapped, and its first frame after a map comes
// a few hundred milliseconds later: shown at once, the overlay would come up as an empty box. On
// X11 a show therefore maps the window away from every screen, awaits the page's
// `window.__WIM_DAX_OVERLAY_DRAWN__()` (settled once it has drawn the overlay it was shown for),
// and only then moves the window to its place. The page offers that hook once it listens to
// events: until then the overlay's own events wait here, so that a show sent while the page
// still loads is not lost. Elsewhere (a layer surface on Wayland) a show maps the window in place
// at once. On both, the window counts as shown once the page has drawn it.
//
// `exists`, `emit` and `page_shown` may be called from any thread, the rest from the main thread
// only; checked builds stop at a call from another.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "overlay/overlay_window.h"
#include "platform/gtk/gtk_window_host.h"

namespace wim_dax::overlay {

// GDK's monitors in its order, in logical geometry; the main one is the primary monitor.
DisplayLayout gdk_display_layout();

class GtkOverlayWindow final : public OverlayWindowHost,
                               public std::enable_shared_from_this<GtkOverlayWindow> {
public:
    // `start_scripts` run in the page before its own.
    explicit GtkOverlayWindow(std::shared_ptr<gtk::GtkWindowHost> host,
                              std::vector<std::string> start_scripts = {});

    bool exists() const override;
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::json& payload) override;
    bool page_shown() const override;
    std::expected<void, std::string> create(const overlay::OverlayWindowSpec& spec) override;
    std::expected<void, std::string> resize(overlay::OverlaySize size) override;
    std::expected<void, std::string> move(overlay::OverlayPoint position) override;
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> hide() override;
    DisplayLayout displays() const override;
    double notice_text_width(std::string_view text) const override;

private:
    enum class Shown { No, Drawing, OnScreen };

    // `show` numbers the show a step belongs to: a later show or hide drops it.
    // Waits until the page listens, hands it the events held back, then awaits its drawing and
    // puts the window in place (where it is not there already).
    using Answer = void (GtkOverlayWindow::*)(unsigned show, bool yes);
    void ask_page(unsigned show, const char* script, bool awaited, Answer then);
    void await_listening(unsigned show);
    void on_listening(unsigned show, bool listening);
    void on_drawn(unsigned show, bool drawn);
    void put_in_place(unsigned show);
    // Runs `step` for the show again a little later, unless a later show or hide came.
    void ask_again(unsigned show, void (GtkOverlayWindow::*step)(unsigned));
    bool current(unsigned show) const { return shows_ == show && shown_ == Shown::Drawing; }
    // Whether the page is still to be asked for the show: until it has drawn, also on screen.
    bool asking(unsigned show) const { return shows_ == show && shown_ != Shown::No; }
    std::expected<void, std::string> place(overlay::OverlayPoint position);
    void set_listening(bool listening);

    std::shared_ptr<gtk::GtkWindowHost> host_;
    std::vector<std::string> start_scripts_;
    std::atomic<bool> built_{false};
    mutable std::mutex events_mutex_;
    bool listening_ = false;  // the page has offered its hook since it last loaded
    // The page has drawn what the current show gave it, and the window is in place.
    std::atomic<bool> drawn_{false};
    std::deque<std::pair<std::string, nlohmann::json>> held_;
    // Main thread from here on.
    overlay::OverlaySize size_;
    overlay::OverlayPoint position_;
    Shown shown_ = Shown::No;
    unsigned shows_ = 0;
};

}  // namespace wim_dax::overlay
