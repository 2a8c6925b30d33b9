#pragma once

// The routes of a Wayland session whose desktop portal offers them (GNOME, KDE): keys and the
// clipboard through one remote-desktop session, global shortcuts through GlobalShortcuts. The
// choice is made once per application, on first use, and kept as its state.

#include <memory>

#include "commands/application/application_commands.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "platform/keyboard/global_shortcut_service.h"
#include "platform/portal/portal_offer.h"
#include "platform/portal/remote_desktop_session.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

struct PortalRoutes {
    std::shared_ptr<platform::portal::PortalBus> bus;
    platform::portal::PortalOffer offer;
    // None where the portal sends no keys.
    std::shared_ptr<platform::portal::RemoteDesktopSession> remote_desktop;
};

// The portal's routes when this is a Wayland session on a desktop (not a headless start) and a
// portal answers on the session bus; none otherwise.
std::shared_ptr<PortalRoutes> portal_routes(shell::App& app);

// The portal's clipboard over `otherwise` (the clipboard reached without it) where the
// remote-desktop session may share the desktop's; else `otherwise` itself.
std::shared_ptr<clipboard::Clipboard> portal_clipboard(
    shell::App& app, std::shared_ptr<clipboard::Clipboard> otherwise);

// The portal's global shortcuts where it offers them; none otherwise.
std::shared_ptr<platform::keyboard::GlobalShortcutService> portal_shortcuts(shell::App& app);
bool portal_binds_shortcuts(const shell::App& app);

// What the portal serves, as chosen at start; nothing before the choice or without a portal.
commands::application::DesktopPortalServes portal_serves(const shell::App& app);

// Keys on this desktop: through the portal on Wayland, unreachable on Wayland without it, and
// XTest on X11.
input_synthesis::InputSynthesisFactory desktop_input_synthesis(shell::App& app);

}  // namespace wim_dax::app
