#include "platform/gtk/desktop_notification.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "platform/threads/main_thread_guard.h"

namespace wim_dax::gtk {
namespace {

using Failure = std::function<void(const std::string&)>;

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Failure> on_failure(static_cast<Failure*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    const std::string reason = error ? error->message : "the notification service did not answer";
    g_clear_error(&error);
    if (*on_failure) {
        (*on_failure)(reason);
    }
}

}  // namespace

void send_desktop_notification(const std::string& summary, const std::string& body,
                               Failure on_failure) {
    threads::require_main_thread("send_desktop_notification");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        const std::string reason =
            std::string("there is no session bus (") + (error ? error->message : "") + ")";
        g_clear_error(&error);
        if (on_failure) {
            on_failure(reason);
        }
        return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "Wim Dax", 0u, "audio-input-microphone",
                                         summary.c_str(), body.c_str(), &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_reply,
                           new Failure(std::move(on_failure)));
    g_object_unref(bus);
}

}  // namespace wim_dax::gtk
