#include "platform/gtk/desktop_notification.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "platform/threads/main_thread_guard.h"

namespace wim_dax::gtk {
namespace {

using Failure = std::function<void(const std::string&)>;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kAnswerWaitMs = 5000;

// Takes `error` (freed here) and gives its message, or `otherwise` without one.
std::string reason_of(GError* error, const char* otherwise) {
    std::string reason = error ? error->message : otherwise;
    g_clear_error(&error);
    return reason;
}

std::expected<GDBusConnection*, std::string> session_bus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        return std::unexpected("there is no session bus (" + reason_of(error, "") + ")");
    }
    return bus;
}

// Notify's arguments: no actions, no hints, shown for as long as the service decides.
GVariant* notify_arguments(const std::string& summary, const std::string& body) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    return g_variant_new("(susssasa{sv}i)", "Wim Dax", 0u, "audio-input-microphone",
                         summary.c_str(), body.c_str(), &actions, &hints, -1);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Failure> on_failure(static_cast<Failure*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    const std::string reason = reason_of(error, "the notification service did not answer");
    if (*on_failure) {
        (*on_failure)(reason);
    }
}

}  // namespace

void send_desktop_notification(const std::string& summary, const std::string& body,
                               Failure on_failure) {
    threads::require_main_thread("send_desktop_notification");
    const auto bus = session_bus();
    if (!bus) {
        if (on_failure) {
            on_failure(bus.error());
        }
        return;
    }
    g_dbus_connection_call(*bus, kService, kPath, kService, "Notify",
                           notify_arguments(summary, body), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, kAnswerWaitMs, nullptr, on_reply,
                           new Failure(std::move(on_failure)));
    g_object_unref(*bus);
}

std::expected<void, std::string> show_desktop_notification_now(const std::string& summary,
                                                               const std::string& body,
                                                               std::chrono::milliseconds wait) {
    const auto bus = session_bus();
    if (!bus) {
        return std::unexpected(bus.error());
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(*bus, kService, kPath, kService, "Notify",
                                                  notify_arguments(summary, body),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<int>(wait.count()), nullptr, &error);
    g_object_unref(*bus);
    if (reply == nullptr) {
        return std::unexpected(reason_of(error, "the notification service did not answer"));
    }
    g_variant_unref(reply);
    return {};
}

}  // namespace wim_dax::gtk
