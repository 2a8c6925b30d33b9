/*
 * Decides once per app whether the desktop portal carries keys, clipboard and shortcuts, and
 * builds the matching services. The first call to portal_routes makes the choice and stores it in
 * the app's managed state, so the clipboard, shortcut and input functions share one bus connection
 * and one remote-desktop session. Each of them falls back on its own when its part is not offered.
 * portal_serves only reports and never triggers the choice.
 */
#include "app/portal_routes.h"

#include <string>

#include "core/storage/storage_paths.h"
#include "platform/clipboard/portal_clipboard.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/input_synthesis/portal_input_synthesis.h"
#include "platform/input_synthesis/unreachable_input_synthesis.h"
#include "platform/input_synthesis/xtest_input_synthesis.h"
#include "platform/keyboard/portal_shortcut_service.h"
#include "platform/log/log.h"
#include "platform/session/routes.h"
#include "platform/session/session.h"
#include "platform/shell/window_host.h"

namespace wim_dax::app {
namespace {

namespace portal = platform::portal;
namespace session = platform::session;

constexpr std::string_view kLogTarget = "portal";
// The restore token of the remote-desktop grant, in the data directory.
constexpr std::string_view kGrantFile = "remote-desktop-grant";

// The choice, kept even when there are no routes, so that it is made once.
struct PortalChoice {
    // Null when this run uses no portal.
    std::shared_ptr<PortalRoutes> routes;
};

std::string offer_text(const portal::PortalOffer& offer) {
    std::string text;
    const auto add = [&](bool offered, std::string_view route) {
        if (offered) {
            text += (text.empty() ? "" : ", ") + std::string(route);
        }
    };
    add(offer.sends_keys(), "keys through its remote desktop");
    // The clipboard is listed only together with keys, because it is used through the
    // remote-desktop session, which is begun only for keys. An offer of both reads "keys through
    // its remote desktop, its clipboard".
    add(offer.sends_keys() && offer.clipboard != 0, "its clipboard");
    add(offer.global_shortcuts != 0, "global shortcuts");
    return text.empty() ? "nothing Wim Dax uses" : text;
}

// Keys need the portal only where the compositor offers no virtual keyboard.
void log_no_portal(const std::string& reason) {
    // The missing portal is worth a warning only when keys were to go through it; otherwise it is
    // just noted.
    if (platform::session::current_routes().keys != platform::session::KeyRoute::DesktopPortal) {
        log::info(kLogTarget, "Wayland session without the desktop portal ({}); it is not needed",
                  reason);
        return;
    }
    log::warn(kLogTarget,
              "Wayland session without the desktop portal ({}): keys cannot reach other "
              "applications, so dictated text is left on the clipboard",
              reason);
}

// A Wayland session with a portal on the session bus gets its routes.
std::shared_ptr<PortalRoutes> choose_portal_routes() {
    // Tested first, so that other sessions never open a portal connection.
    if (session::current_session().kind != session::SessionKind::Wayland) {
        return nullptr;
    }
    auto bus = portal::PortalBus::connect();
    // A failed connection is turned into the same type as a failed read, so the one branch below
    // handles both.
    auto offer =
        bus ? portal::read_portal_offer(**bus)
            : std::expected<portal::PortalOffer, std::string>(std::unexpected(bus.error()));
    if (!offer) {
        log_no_portal(offer.error());
        return nullptr;
    }
    log::info(kLogTarget, "Wayland session; the desktop portal offers {}", offer_text(*offer));
    auto routes = std::make_shared<PortalRoutes>(PortalRoutes{.bus = *bus, .offer = *offer});
    // Without keys no session is begun and remote_desktop stays null, which the functions below
    // test before using it. Shortcuts need only the bus.
    if (offer->sends_keys()) {
        const auto data = core::app_data_dir();
        routes->remote_desktop = portal::RemoteDesktopSession::begin(
            *bus, {.clipboard = offer->clipboard != 0,
                   .token_file = data ? *data / kGrantFile : std::filesystem::path()});
    }
    return routes;
}

}  // namespace

// May be called from any of the set-up functions in any order: the first call decides, and later
// ones return the stored result, including a stored null.
std::shared_ptr<PortalRoutes> portal_routes(shell::App& app) {
    if (const auto chosen = app.try_state<PortalChoice>()) {
        return chosen->routes;
    }
    // A window host of type NoWindows marks a run without a desktop, for which no portal is
    // contacted.
    const bool desktop = dynamic_cast<shell::NoWindows*>(&app.windows()) == nullptr;
    auto chosen =
        std::make_shared<PortalChoice>(PortalChoice{desktop ? choose_portal_routes() : nullptr});
    app.manage(chosen);
    return chosen->routes;
}

std::shared_ptr<clipboard::Clipboard> portal_clipboard(
    shell::App& app, std::shared_ptr<clipboard::Clipboard> otherwise) {
    const auto routes = portal_routes(app);
    // The offer alone is not enough, since the portal clipboard works over the remote-desktop
    // session. The caller's clipboard is returned unchanged here, and is handed to the portal
    // clipboard otherwise.
    if (!routes || !routes->remote_desktop || routes->offer.clipboard == 0) {
        return otherwise;
    }
    return clipboard::PortalClipboard::open(routes->remote_desktop, std::move(otherwise),
                                            clipboard::kClipboardTransferLimit);
}

// Null means that the portal does not serve shortcuts, either because it offers none or because
// the service failed to start; the second case is logged.
std::shared_ptr<platform::keyboard::GlobalShortcutService> portal_shortcuts(shell::App& app) {
    const auto routes = portal_routes(app);
    if (!routes || routes->offer.global_shortcuts == 0) {
        return nullptr;
    }
    auto service = platform::keyboard::PortalShortcutService::start(routes->bus);
    if (!service) {
        log::warn(kLogTarget, "The desktop portal's global shortcuts are not used: {}",
                  service.error());
        return nullptr;
    }
    return std::move(*service);
}

commands::application::DesktopPortalServes portal_serves(const shell::App& app) {
    // Reads the stored choice without making one, so before the first portal_routes call the
    // answer is the default value.
    const auto chosen = app.try_state<PortalChoice>();
    const auto routes = chosen ? chosen->routes : nullptr;
    if (!routes) {
        return {};
    }
    // Keys and clipboard follow the session held, whereas shortcuts follow the service actually
    // registered, because an offered shortcut service may have failed to start.
    return {.keys = routes->remote_desktop != nullptr,
            .clipboard = routes->remote_desktop != nullptr && routes->offer.clipboard != 0,
            .shortcuts = portal_binds_shortcuts(app)};
}

bool portal_binds_shortcuts(const shell::App& app) {
    const auto service = app.try_state<platform::keyboard::GlobalShortcutService>();
    // The cast gives null for a missing service as well as for one of another type, so both answer
    // false.
    return dynamic_cast<platform::keyboard::PortalShortcutService*>(service.get()) != nullptr;
}

input_synthesis::InputSynthesisFactory desktop_input_synthesis(shell::App& app) {
    // Sessions other than Wayland use XTest and do not touch the portal choice.
    if (session::current_session().kind != session::SessionKind::Wayland) {
        return input_synthesis::xtest_input_synthesis_factory();
    }
    const auto routes = portal_routes(app);
    if (routes && routes->remote_desktop) {
        // The factory shares ownership of the session, so each object it makes works over the same
        // grant and the session lasts as long as the factory.
        return [session = routes->remote_desktop]()
                   -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
            return std::make_unique<input_synthesis::PortalInputSynthesis>(session);
        };
    }
    // The factory succeeds and returns an object carrying the reason, so creating input synthesis
    // is not itself an error here.
    return []() -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
        return std::make_unique<input_synthesis::UnreachableInputSynthesis>(
            "this Wayland desktop lets no program send keys to other applications without the "
            "desktop portal's remote desktop");
    };
}

}  // namespace wim_dax::app
