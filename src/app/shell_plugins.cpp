/*
 * Builds the services behind the shell's plugins and registers them on the application builder in
 * one chain. Where a service depends on the session, a function here receives the App and picks an
 * implementation, mostly by testing whether the App's window host is a NoWindows. Failures to
 * reach a desktop facility are absorbed here: the function logs or stays quiet and hands back a
 * substitute of the same interface, so callers get a working pointer instead of an error. The
 * remaining services are ready-made objects that are the same in each kind of session.
 */
#include "app/shell_plugins.h"

#include "app/logging_setup.h"
#include "app/page_file_access.h"
#include "app/portal_routes.h"
#include "app/signal_handle.h"
#include "core/storage/storage_paths.h"
#include "platform/autostart/autostart.h"
#include "platform/autostart/xdg_autostart.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/data_control_clipboard.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/dialogs/gtk_dialogs.h"
#include "platform/dialogs/headless_dialogs.h"
#include "platform/file_access/file_access.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/kv_store/json_store.h"
#include "platform/log/log.h"
#include "platform/opener/opener.h"
#include "platform/opener/xdg_opener.h"
#include "platform/os_info/os_info.h"
#include "platform/panels/panels.h"
#include "platform/permissions/permissions.h"
#include "platform/process_control/process_control.h"
#include "platform/session/routes.h"
#include "platform/single_instance/single_instance_plugin.h"
#include "platform/updater/http_updater.h"
#include "platform/updater/updater.h"
#include "platform/x11/x11_shortcut_service.h"
#include "settings/settings_types.h"

namespace wim_dax::app {
namespace {

// Opens the clipboard that belongs to one route and passes on the error of its open(). The two
// data-control routes share one class and differ only in the protocol naming they ask for.
std::expected<std::shared_ptr<clipboard::Clipboard>, std::string> route_clipboard(
    platform::session::ClipboardRoute route) {
    using platform::session::ClipboardRoute;
    switch (route) {
        case ClipboardRoute::X11:
            return clipboard::X11Clipboard::open();
        case ClipboardRoute::WlrDataControl:
            return clipboard::DataControlClipboard::open(clipboard::DataControlNaming::Wlroots);
        case ClipboardRoute::ExtDataControl:
            return clipboard::DataControlClipboard::open(clipboard::DataControlNaming::Standard);
        // Nothing to open on this route, so it leaves the switch and ends in the error below;
        // desktop_clipboard turns that into a clipboard of this process.
        case ClipboardRoute::ProcessOnly:
            break;
    }
    return std::unexpected(std::string("this session offers no clipboard to other programs"));
}

// The clipboard of the session's route on a desktop, under the desktop portal's where the
// compositor offers no data control and the portal shares one; a clipboard of this process
// alone without any, or when the route's cannot be opened.
std::shared_ptr<clipboard::Clipboard> desktop_clipboard(shell::App& app) {
    using platform::session::ClipboardRoute;
    // Tested before the route is looked up, so a start without windows neither opens a display
    // connection nor logs the warning below.
    if (dynamic_cast<shell::NoWindows*>(&app.windows()) != nullptr)
        return std::make_shared<clipboard::HeadlessClipboard>();
    const auto route = platform::session::current_routes().clipboard;
    std::shared_ptr<clipboard::Clipboard> reached;
    // With ProcessOnly this branch is never taken: route_clipboard returns its error, the warning
    // is logged, and the in-process clipboard goes on to the portal check below.
    if (auto opened = route_clipboard(route)) {
        reached = std::move(*opened);
    } else {
        log::warn("clipboard", "Using a clipboard of this process only: {}", opened.error());
        reached = std::make_shared<clipboard::HeadlessClipboard>(false);
    }
    // The portal is tried only on these two routes. A data-control route whose open() failed skips
    // it and returns the in-process clipboard. The fallback is handed over as `reached`, which is
    // why it must be filled before this point.
    if (route == ClipboardRoute::X11 || route == ClipboardRoute::ProcessOnly)
        return portal_clipboard(app, std::move(reached));
    return reached;
}

// GTK's dialogs on a desktop; without one every file dialog fails with the reason.
std::shared_ptr<dialogs::Dialogs> desktop_dialogs(shell::App& app) {
    if (dynamic_cast<shell::NoWindows*>(&app.windows()) == nullptr) {
        // The dialogs get a weak pointer because the App keeps its services: a shared one would
        // tie the two in a cycle and neither would be destroyed. It also requires the App to be
        // owned by a shared_ptr, or the weak pointer is empty.
        return std::make_shared<dialogs::GtkDialogs>(app.weak_from_this());
    }
    return std::make_shared<dialogs::HeadlessDialogs>();
}

// The desktop portal's shortcuts where it offers them, else key grabs on the X11 display; a
// service that keeps registrations and hears nothing without a desktop.
std::shared_ptr<platform::keyboard::GlobalShortcutService> desktop_shortcuts(shell::App& app) {
    if (dynamic_cast<shell::NoWindows*>(&app.windows()) == nullptr) {
        // A null result means the portal does not take the shortcuts, and the X11 service is
        // opened instead. The portal has to be asked first, since X11 key grabs under Wayland do
        // not see keys typed into native Wayland windows.
        if (auto portal = portal_shortcuts(app)) {
            return portal;
        }
        return platform::x11::open_global_shortcut_service();
    }
    return std::make_shared<platform::keyboard::HeadlessShortcutService>();
}

// `xdg-open` on a desktop; without one there is nothing to open things with.
std::shared_ptr<opener::Opener> desktop_opener(shell::App& app) {
    if (dynamic_cast<shell::NoWindows*>(&app.windows()) == nullptr) {
        return std::make_shared<opener::XdgOpener>();
    }
    return std::make_shared<opener::HeadlessOpener>();
}

// Reads within the granted fs scope on a desktop; none without one.
std::shared_ptr<file_access::FileAccess> page_file_access(shell::App& app) {
    if (dynamic_cast<shell::NoWindows*>(&app.windows()) != nullptr) {
        return std::make_shared<file_access::HeadlessFileAccess>();
    }
    // The App's authority carries the granted scope, so the reads follow the application's own
    // grants and no second list is kept here.
    return scoped_page_file_access(app.authority());
}

// Releases from the configured endpoint (or WIM_DAX_UPDATE_ENDPOINT's), checked with the
// configured key, replacing this executable; none when one of them is missing.
std::shared_ptr<updater::Updater> release_updater(shell::App& app) {
    // The configuration is free-form JSON, so each level is checked before value() is called on
    // it: nlohmann's value() throws on anything but an object. With no plugins at all, or with
    // "updater" set to a string, `settings` ends up as an empty object, the endpoint stays empty,
    // and updates are off.
    const auto& config = app.context().config;
    const auto object = nlohmann::ordered_json::object();
    auto settings = config.plugins.is_object() ? config.plugins.value("updater", object) : object;
    if (!settings.is_object()) {
        settings = object;
    }
    const auto endpoints = settings.value("endpoints", nlohmann::ordered_json::array());
    const char* override_endpoint = std::getenv(kUpdateEndpointVariable);
    // The environment variable wins when it is set and not empty; set to "" it counts as unset.
    // Otherwise only the first configured endpoint is used: of ["a", "b"] it takes "a", and [5]
    // gives an empty string because the entry is not text.
    std::string endpoint = override_endpoint && *override_endpoint ? override_endpoint
                           : endpoints.empty() || !endpoints[0].is_string()
                               ? std::string()
                               : endpoints[0].get<std::string>();
    auto executable = autostart::running_executable_path();
    // Both values are needed, the endpoint to ask and the path of the file to replace. This exit
    // is silent, as a build without an endpoint is an ordinary setup; the failure of create()
    // below is logged.
    if (endpoint.empty() || !executable) {
        return std::make_shared<updater::NoUpdateEndpoint>();
    }
    auto made =
        updater::HttpUpdater::create({.endpoint = std::move(endpoint),
                                      .public_key = settings.value("pubkey", ""),
                                      .current_version = config.version,
                                      .executable = std::move(*executable),
                                      .http = {.connect_timeout = std::chrono::seconds(30)}});
    // A rejected configuration turns updates off with a warning and does not stop the start-up.
    if (!made) {
        log::warn("updater", "Updates are off: {}", made.error());
        return std::make_shared<updater::NoUpdateEndpoint>();
    }
    return std::move(*made);
}

// The XDG autostart entry of this program; a record of calls when its path cannot be read.
std::shared_ptr<autostart::Autostart> login_item(shell::App&) {
    // The login entry has to name the program's own path, so without that path no entry can be
    // written and the service is replaced, with the reason in the log.
    auto executable = autostart::running_executable_path();
    if (!executable) {
        log::warn("autostart", "Start at login is unavailable: {}", executable.error());
        return std::make_shared<autostart::HeadlessAutostart>();
    }
    return std::make_shared<autostart::XdgAutostart>(std::string(core::kAppIdentifier), "Wim Dax",
                                                     std::move(*executable));
}

}  // namespace

// The key under which launches find each other is the application identifier, the same one
// login_item uses for its entry; changing it would let an old and a new program run side by side.
single_instance::SingleInstanceOptions app_instance_options() {
    return {std::string(core::kAppIdentifier), {}};
}

// `console` and `own_request` are moved into their plugins, so each call consumes them. Entries
// given as a function choose their service from the App; entries given as a shared pointer are
// built right here, before any App is passed in, and so cannot depend on the session.
void register_shell_plugins(shell::AppBuilder& builder, log::ConsoleFilter console,
                            single_instance::InstanceRequest own_request) {
    using shell::service_plugin;
    builder.plugin(service_plugin<dialogs::Dialogs>("dialog", desktop_dialogs))
        .plugin(std::make_unique<LoggingPlugin>(std::move(console)))
        .plugin(
            service_plugin<panels::Panels>("panels", std::make_shared<panels::HeadlessPanels>()))
        .plugin(std::make_unique<single_instance::SingleInstancePlugin>(
            app_instance_options(), std::move(own_request),
            [](const shell::AppHandle& app, const single_instance::InstanceRequest& request) {
                // Passes on what a later launch sent to this instance. The launch time has to
                // travel along because launches can arrive out of order: a start launched at 100
                // that arrives after a stop launched at 120 is dropped by the handler.
                handle_instance_request(app, request.args, request.cwd, request.launched_at);
            }))
        .plugin(service_plugin<file_access::FileAccess>("fs", page_file_access))
        .plugin(service_plugin<process_control::ProcessControl>(
            "process",
            [](shell::App& app) {
                // The exit callback holds the App by reference, so this service must not be asked
                // to exit once the App is gone.
                return std::make_shared<process_control::ShellProcessControl>(
                    [&app](int code) { app.exit(code); });
            }))
        .plugin(service_plugin<os_info::OsInfo>("os", std::make_shared<os_info::SystemOsInfo>()))
        .plugin(service_plugin<clipboard::Clipboard>("clipboard", desktop_clipboard))
        .plugin(service_plugin<permissions::PermissionChecks>(
            "permissions", std::make_shared<permissions::AlwaysGranted>()))
        .plugin(service_plugin<opener::Opener>("opener", desktop_opener))
        .plugin(service_plugin<kv_store::StoreOptions>("store",
                                                       std::make_shared<kv_store::StoreOptions>()))
        .plugin(service_plugin<platform::keyboard::GlobalShortcutService>("global-shortcut",
                                                                          desktop_shortcuts))
        .plugin(service_plugin<autostart::Autostart>("autostart", login_item))
        .plugin(service_plugin<updater::Updater>("updater", release_updater));
}

}  // namespace wim_dax::app
