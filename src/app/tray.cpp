/*
 * Builds the tray item with its menu and keeps it in step with theme, visibility and dictation.
 * build_tray creates the host first and the controller after it, joins them through a shared slot,
 * and registers DesktopTray even when no host could be made. Later changes look that state up in
 * the application and go through its controller. The menu's actions hold the application weakly
 * and do nothing once it has ended.
 */
#include "app/tray.h"

#include <filesystem>
#include <optional>
#include <ranges>

#include "app/cancellation.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/selection_actions_setup.h"
#include "app/signal_handle.h"
#include "core/storage/storage_paths.h"
#include "meeting_capture/meeting_manager.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/log/log.h"
#include "platform/session/session.h"
#include "settings/settings_service.h"
#include "tray/tray_state.h"

namespace wim_dax::app {
namespace {

// The icon is drawn on the desktop's panel, not in the window: GNOME Shell's top bar and the
// bars of wlroots compositors (swaybar, waybar) are dark whatever the window's theme, while
// Plasma's and Xfce's panels take the colour scheme the window follows.
bool panel_follows_window_theme() {
    using platform::session::CompositorFamily;
    const auto family = platform::session::current_session().family;
    return family != CompositorFamily::Gnome && family != CompositorFamily::Wlroots;
}

// Tells whether the icon needs its light variant at start-up. The label is looked for first, so
// the theme is asked only of a main window that exists; without one the panel counts as dark.
bool panel_is_light(shell::App& app) {
    const auto labels = app.windows().webview_labels();
    return panel_follows_window_theme() &&
           std::ranges::find(labels, kMainWindowLabel) != labels.end() &&
           !app.windows().dark_theme(kMainWindowLabel);
}

// The shell's tray handle for the window events: visibility goes through the tray's own rule.
class ControllerTrayIcon final : public shell::TrayIcon {
public:
    explicit ControllerTrayIcon(std::shared_ptr<tray::TrayController> controller)
        : controller_(std::move(controller)) {}
    void set_visible(bool visible) override { controller_->set_tray_visibility(visible); }

private:
    std::shared_ptr<tray::TrayController> controller_;
};

using ControllerSlot = std::shared_ptr<std::weak_ptr<tray::TrayController>>;

// A tray of another window host, which knows only visibility: icon and menu stay its own.
class ShellTrayHost final : public platform::tray::TrayHost {
public:
    explicit ShellTrayHost(std::shared_ptr<shell::TrayIcon> icon) : icon_(std::move(icon)) {}
    std::expected<void, std::string> load_icon(const std::filesystem::path& path) override {
        // The image is read so that an unreadable file is still reported, but the icon itself does
        // not change.
        return gtk::read_tray_image(path);
    }
    // Icon and menu changes succeed without effect, because the wrapped icon is only ever asked to
    // change its visibility.
    std::expected<void, std::string> set_icon(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> set_menu(const platform::tray::TrayMenuModel&) override {
        return {};
    }
    std::expected<void, std::string> set_visible(bool visible) override {
        icon_->set_visible(visible);
        return {};
    }

private:
    std::shared_ptr<shell::TrayIcon> icon_;
};

std::expected<std::shared_ptr<platform::tray::TrayHost>, std::string> create_tray_host(
    const shell::AppHandle& app, std::optional<std::filesystem::path> icon,
    ControllerSlot controller) {
    // The slot is read at each click, not now: it is still empty while the host is being made, and
    // a click in that time is dropped. It is weak so that the host's callback does not own the
    // controller, which is itself given the host.
    const auto on_click = [controller](std::string_view item) {
        if (const auto tray = controller->lock()) {
            tray->handle_tray_menu_event(item);
        }
    };
    // Without the GTK window host in the application's state, the tray comes from whichever window
    // host is running and is wrapped to fit the controller.
    if (!app->try_state<gtk::GtkWindowHost>()) {
        auto shell_tray = app->windows().create_tray({.id = "wim-dax",
                                                      .title = "Wim Dax",
                                                      .icon = std::move(icon),
                                                      .on_menu_item = on_click});
        if (!shell_tray) {
            return std::unexpected(shell_tray.error());
        }
        return std::make_shared<ShellTrayHost>(std::move(*shell_tray));
    }
    std::weak_ptr<shell::App> weak = app;
    return gtk::create_ayatana_tray_host({
        .id = "wim-dax",
        .title = "Wim Dax",
        .icon = std::move(icon),
        .on_click = on_click,
        .on_activate =
            [weak] {
                if (const auto app = weak.lock()) {
                    show_main_window(app);
                }
            },
        .post = [weak](std::function<void()> task) -> std::expected<void, std::string> {
            // A task posted after the application's end is refused with an error, so the poster
            // learns that it will not run.
            const auto app = weak.lock();
            if (!app) {
                return std::unexpected(std::string("The application has ended."));
            }
            return app->run_on_main_thread(std::move(task));
        },
    });
}

// The tray item with the idle image, or why there is none.
std::expected<std::shared_ptr<platform::tray::TrayHost>, std::string> build_tray_host(
    const shell::AppHandle& app, bool light, ControllerSlot controller) {
    auto icon = tray::resolve_tray_icon_image(core::resolve_resource_path, gtk::read_tray_image,
                                              light, tray::TrayIconState::Idle);
    // A missing image is no failure: the empty value is passed on and the item is built without
    // it. The warning names only the first candidate.
    if (!icon) {
        log::warn(kRootLogTarget,
                  "Failed to load initial tray icon '{}'; building tray without a custom icon",
                  tray::tray_icon_candidates(tray::TrayIconState::Idle, light).front());
    }
    return create_tray_host(app, std::move(icon), std::move(controller));
}

}  // namespace

std::expected<void, std::string> build_tray(const shell::AppHandle& app) {
    auto state = std::make_shared<DesktopTray>();
    // Set before the host is built, since the choice of the first image reads it.
    state->light = panel_is_light(*app);
    std::weak_ptr<shell::App> weak = app;
    // Wraps a plain function that takes the application into a callback without arguments. Lambdas
    // fit only when they capture nothing, as the one for the meeting stop does.
    const auto call = [weak](void (*action)(const shell::AppHandle&)) {
        return [weak, action] {
            if (const auto app = weak.lock()) {
                action(app);
            }
        };
    };
    // The host's clicks reach the controller made after it.
    const auto slot = std::make_shared<std::weak_ptr<tray::TrayController>>();
    const auto built = build_tray_host(app, state->light, slot);
    // Null when building failed; the controller is made all the same and the error is kept in
    // `built` for the end.
    const auto host = built.value_or(nullptr);
    // The appearance callback holds a raw pointer because `state` owns the controller that is
    // given the callback; a shared pointer in it could keep both alive for good.
    const auto controller = std::make_shared<tray::TrayController>(tray::TrayParts{
        .app = app,
        .host = host,
        .resolve_resource = core::resolve_resource_path,
        .is_light_appearance = [raw = state.get()] { return raw->light.load(); },
        .cancel_current_operation = call(cancel_current_operation),
        .show_main_window = call(show_main_window),
        .request_meeting_stop =
            call([](const shell::AppHandle& a) { meeting_capture::request_meeting_stop(*a); }),
        .speak_selection = [weak = std::weak_ptr<shell::App>(app)] { start_speak_selection(weak); },
    });
    *slot = controller;
    // With the slot filled, clicks of the host now reach the controller. The state is registered
    // only after it has its controller, since those who look it up use the pointer unchecked.
    state->controller = controller;
    app->manage(state);
    // The shell's handle exists only with a real host, whereas DesktopTray is there in both cases.
    if (host) {
        app->manage(std::make_shared<TrayIconState>(
            TrayIconState{std::make_shared<ControllerTrayIcon>(controller)}));
    }
    controller->update_tray_menu(tray::TrayIconState::Idle, std::nullopt);
    // Reported last, so that a caller who goes on after the error still has a registered
    // controller with its menu.
    if (!built) {
        return std::unexpected(built.error());
    }
    return {};
}

void rebuild_tray_menu(const shell::AppHandle& app) {
    if (const auto tray = app->try_state<DesktopTray>()) {
        tray->controller->update_tray_menu(tray::load_tray_state(), std::nullopt);
    }
}

void set_tray_visibility(const shell::AppHandle& app, bool visible) {
    const auto tray = app->try_state<DesktopTray>();
    if (!tray) {
        log::warn(kRootLogTarget,
                  "Skipping tray visibility change because no tray icon is registered");
        return;
    }
    tray->controller->set_tray_visibility(visible);
}

namespace {

// Dictation is built before the tray: the tray is looked up on every change.
class DictationTray final : public actions::dictation::Tray {
public:
    explicit DictationTray(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}
    // Looks the tray up anew on each call. Before the tray is built, or after the application has
    // ended, the state is only stored.
    void update_tray_icon(tray::TrayIconState state) override {
        const auto app = app_.lock();
        const auto tray = app ? app->try_state<DesktopTray>() : nullptr;
        if (!tray) {
            tray::store_tray_state(state);
            return;
        }
        tray->controller->update_tray_icon(state);
    }

private:
    std::weak_ptr<shell::App> app_;
};

}  // namespace

std::shared_ptr<actions::dictation::Tray> dictation_tray(const shell::AppHandle& app) {
    return std::make_shared<DictationTray>(app);
}

void on_tray_theme_changed(const shell::AppHandle& app, bool dark) {
    const auto tray = app->try_state<DesktopTray>();
    if (!tray) {
        return;
    }
    // Must be set before the update below, because the controller's appearance callback reads it.
    // On Plasma a change to a light theme (dark = false) gives true; on GNOME it stays false for
    // either theme.
    tray->light = panel_follows_window_theme() && !dark;
    tray->controller->update_tray_icon(tray::TrayIconState::Idle);
}

}  // namespace wim_dax::app
