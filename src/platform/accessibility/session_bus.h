#pragma once

// Private connections to D-Bus, and the session's accessibility bus launcher (org.a11y.Bus),
// which tells where the accessibility bus is and keeps the session's accessibility switch.

#include <gio/gio.h>

#include <optional>
#include <string>

#include "platform/accessibility/gobject_ptr.h"

namespace wim_dax::accessibility {

inline constexpr const char* kBusLauncher = "org.a11y.Bus";
inline constexpr const char* kBusLauncherPath = "/org/a11y/bus";

// Null when the bus does not answer.
GObjectPtr<GDBusConnection> connect_to_bus(const char* address);

// The bus that DBUS_SESSION_BUS_ADDRESS names; null without one, so that no bus is started
// behind the user's back.
GObjectPtr<GDBusConnection> connect_to_session_bus();

std::optional<std::string> accessibility_bus_address(GDBusConnection* session);

}  // namespace wim_dax::accessibility
