#include "platform/accessibility/accessibility_switch.h"

#include "platform/accessibility/atspi_calls.h"
#include "platform/accessibility/session_bus.h"

namespace wim_dax::accessibility {
namespace {

constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kSwitch = "IsEnabled";
constexpr gint kCallTimeoutMs = 3000;

std::string launcher_error(const GErrorPtr& error) {
    return std::string("The accessibility bus launcher does not answer: ") +
           (error ? error->message : "no reply") + ".";
}

std::expected<bool, std::string> switch_is_on(GDBusConnection* session) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session, kBusLauncher, kBusLauncherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kStatus, kSwitch), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &raw);
    const GErrorPtr error(raw);
    if (!reply) {
        return std::unexpected(launcher_error(error));
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool on =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return on;
}

}  // namespace

std::expected<bool, std::string> turn_on_desktop_accessibility() {
    const GObjectPtr<GDBusConnection> session = connect_to_session_bus();
    if (!session) {
        return std::unexpected("The session bus does not answer.");
    }
    const auto on = switch_is_on(session.get());
    if (!on) {
        return std::unexpected(on.error());
    }
    if (*on) {
        return false;
    }
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session.get(), kBusLauncher, kBusLauncherPath, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", kStatus, kSwitch, g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    const GErrorPtr error(raw);
    if (!reply) {
        return std::unexpected(launcher_error(error));
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace wim_dax::accessibility
