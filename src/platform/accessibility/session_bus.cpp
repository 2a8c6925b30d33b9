#include "platform/accessibility/session_bus.h"

#include <cstdlib>

#include "platform/accessibility/atspi_calls.h"

namespace wim_dax::accessibility {

GObjectPtr<GDBusConnection> connect_to_bus(const char* address) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    const GErrorPtr error(raw);
    return bus;
}

GObjectPtr<GDBusConnection> connect_to_session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        return nullptr;
    }
    return connect_to_bus(address);
}

std::optional<std::string> accessibility_bus_address(GDBusConnection* session) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session, kBusLauncher, kBusLauncherPath, "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &raw);
    const GErrorPtr error(raw);
    if (!reply) {
        return std::nullopt;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string copy(address);
    g_variant_unref(reply);
    return copy;
}

}  // namespace wim_dax::accessibility
