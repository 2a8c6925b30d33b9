#include "overlay/gtk/gtk_overlay_window.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <functional>

#include "actions/dictation/dictation_layers.h"
#include "platform/log/log.h"
#include "platform/threads/main_thread_guard.h"

// Last: Xlib defines macros such as Bool that clash with names above.
#include <gdk/gdkx.h>

namespace wim_dax::overlay {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLabel = actions::dictation::kOverlayLabel;
constexpr std::string_view kLogTarget = "wim_dax::overlay";
// Where the window waits for its page: away from any screen a desktop arranges.
constexpr overlay::OverlayPoint kAwayFromScreens{-20000, -20000};
constexpr auto kAskAgain = 50ms;
// A page that has not drawn by then is put on screen as it is.
constexpr auto kDrawLimit = 5s;

constexpr const char* kListeningScript = "typeof window.__WIM_DAX_OVERLAY_DRAWN__ === 'function'";
// True once the page has drawn the overlay it was shown for.
constexpr const char* kDrawnScript = "return (await window.__WIM_DAX_OVERLAY_DRAWN__()) === true;";
// Events held for a page that does not listen yet; the oldest go first.
constexpr std::size_t kHeldEvents = 64;

int whole(double value) {
    return static_cast<int>(value);
}

// Runs `task` once on the main loop after `delay`.
void after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

DisplayLayout gdk_display_layout() {
    threads::require_main_thread("gdk_display_layout");
    DisplayLayout layout;
    GdkDisplay* display = gdk_display_get_default();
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

GtkOverlayWindow::GtkOverlayWindow(std::shared_ptr<gtk::GtkWindowHost> host,
                                   std::vector<std::string> start_scripts)
    : host_(std::move(host)), start_scripts_(std::move(start_scripts)) {}

bool GtkOverlayWindow::exists() const {
    return built_.load(std::memory_order_acquire);
}

std::expected<void, std::string> GtkOverlayWindow::emit(std::string_view event,
                                                        const nlohmann::json& payload) {
    std::lock_guard lock(events_mutex_);
    if (listening_) {
        return host_->emit_to(kLabel, event, payload);
    }
    if (held_.size() == kHeldEvents) {
        held_.pop_front();
    }
    held_.emplace_back(std::string(event), payload);
    return {};
}

bool GtkOverlayWindow::page_shown() const {
    return drawn_.load();
}

// The held events go out under the lock, so none sent meanwhile overtakes them.
void GtkOverlayWindow::set_listening(bool listening) {
    std::lock_guard lock(events_mutex_);
    listening_ = listening;
    if (!listening) {
        drawn_ = false;
        return;
    }
    for (const auto& [event, payload] : held_) {
        (void)host_->emit_to(kLabel, event, payload);
    }
    held_.clear();
}

std::expected<void, std::string> GtkOverlayWindow::create(const overlay::OverlayWindowSpec& spec) {
    threads::require_main_thread("GtkOverlayWindow::create");
    auto created =
        host_->create_overlay({.label = std::string(kLabel),
                               .url = spec.url,
                               .title = std::string(overlay::kOverlayTitle),
                               .width = spec.size.width,
                               .height = spec.size.height,
                               .visible = false,
                               .focused = false,
                               .start_scripts = start_scripts_,
                               .on_page_load =
                                   [weak = weak_from_this()](bool finished) {
                                       // A new page listens once it says so.
                                       if (const auto self = weak.lock(); self && !finished) {
                                           self->set_listening(false);
                                       }
                                   }},
                              whole(spec.position.x), whole(spec.position.y));
    if (!created) {
        return created;
    }
    size_ = spec.size;
    position_ = spec.position;
    built_.store(true, std::memory_order_release);
    return {};
}

std::expected<void, std::string> GtkOverlayWindow::place(overlay::OverlayPoint position) {
    return host_->set_geometry(kLabel, whole(position.x), whole(position.y), size_.width,
                               size_.height);
}

// Where the compositor chooses a toplevel's place (weston), and only when it maps it, a window
// grown where it was placed for a smaller size may run past the screen's edge. It is mapped
// again at its new size instead, to be placed for that.
std::expected<void, std::string> GtkOverlayWindow::resize(overlay::OverlaySize size) {
    threads::require_main_thread("GtkOverlayWindow::resize");
    const bool replace =
        shown_ == Shown::OnScreen && size != size_ && host_->placed_when_mapped(kLabel);
    size_ = size;
    if (!replace) {
        return place(shown_ == Shown::Drawing ? kAwayFromScreens : position_);
    }
    if (auto hidden = hide(); !hidden) {
        return hidden;
    }
    if (auto placed = place(position_); !placed) {
        return placed;
    }
    return show();
}

// While the page draws, the window stays away and the place is kept for when it is done.
std::expected<void, std::string> GtkOverlayWindow::move(overlay::OverlayPoint position) {
    threads::require_main_thread("GtkOverlayWindow::move");
    position_ = position;
    return shown_ == Shown::Drawing ? std::expected<void, std::string>{} : place(position);
}

std::expected<void, std::string> GtkOverlayWindow::show() {
    threads::require_main_thread("GtkOverlayWindow::show");
    if (shown_ != Shown::No) {
        return {};
    }
    drawn_ = false;
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        // No place here is away from the screens: the window is shown in place at once, and
        // its page gets the events held for it once it listens.
        shown_ = Shown::OnScreen;
        if (auto mapped = host_->show(kLabel); !mapped) {
            return mapped;
        }
        await_listening(++shows_);
        return {};
    }
    if (auto away = place(kAwayFromScreens); !away) {
        return away;
    }
    if (auto mapped = host_->show(kLabel); !mapped) {
        return mapped;
    }
    shown_ = Shown::Drawing;
    const unsigned show = ++shows_;
    await_listening(show);
    after(kDrawLimit, [weak = weak_from_this(), show] {
        if (const auto self = weak.lock()) {
            self->put_in_place(show);
        }
    });
    return {};
}

std::expected<void, std::string> GtkOverlayWindow::hide() {
    threads::require_main_thread("GtkOverlayWindow::hide");
    ++shows_;
    shown_ = Shown::No;
    drawn_ = false;
    return host_->hide(kLabel);
}

void GtkOverlayWindow::put_in_place(unsigned show) {
    if (!current(show)) {
        return;
    }
    shown_ = Shown::OnScreen;
    (void)place(position_);
}

void GtkOverlayWindow::ask_again(unsigned show, void (GtkOverlayWindow::*step)(unsigned)) {
    after(kAskAgain, [weak = weak_from_this(), show, step] {
        if (const auto self = weak.lock(); self && self->asking(show)) {
            ((*self).*step)(show);
        }
    });
}

void GtkOverlayWindow::ask_page(unsigned show, const char* script, bool awaited, Answer then) {
    auto answered = [weak = weak_from_this(), show, then](auto answer) {
        const auto self = weak.lock();
        if (self && self->asking(show)) {
            ((*self).*then)(show, answer && *answer == "true");
        }
    };
    if (awaited) {
        host_->await_script(kLabel, script, answered);
    } else {
        host_->run_script(kLabel, script, answered);
    }
}

void GtkOverlayWindow::await_listening(unsigned show) {
    ask_page(show, kListeningScript, false, &GtkOverlayWindow::on_listening);
}

void GtkOverlayWindow::on_listening(unsigned show, bool listening) {
    if (!listening) {
        ask_again(show, &GtkOverlayWindow::await_listening);
        return;
    }
    set_listening(true);
    ask_page(show, kDrawnScript, true, &GtkOverlayWindow::on_drawn);
}

// A page that went away meanwhile (a reload) is asked again once it listens.
void GtkOverlayWindow::on_drawn(unsigned show, bool drawn) {
    if (!drawn) {
        ask_again(show, &GtkOverlayWindow::await_listening);
        return;
    }
    drawn_ = true;
    log::debug(kLogTarget, "The overlay's page has drawn it");
    put_in_place(show);
}

DisplayLayout GtkOverlayWindow::displays() const {
    threads::require_main_thread("GtkOverlayWindow::displays");
    return gdk_display_layout();
}

// Laid out as the page draws a notice: the desktop's sans-serif face, semi-bold.
double GtkOverlayWindow::notice_text_width(std::string_view text) const {
    threads::require_main_thread("GtkOverlayWindow::notice_text_width");
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "sans-serif");
    pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
    pango_font_description_set_absolute_size(font, kNoticeFontPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    return logical.width;
}

}  // namespace wim_dax::overlay
