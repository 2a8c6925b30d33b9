/*
 * Answers clicks on one tray item by intercepting its D-Bus calls on the shared session
 * connection. TrayItemClickFilter::install registers on_message with a FilterState, and for each
 * message handler_for decides whether it is a click on that item. A match is replied to on GDBus's
 * thread, and its handler is posted to the main thread; everything else passes through unchanged.
 * The filter object holds the strong reference to the handlers and posted closures only a weak
 * one, so destroying the filter turns clicks still queued into no-ops.
 */
#include "platform/gtk/tray_item_clicks.h"

#include <cctype>
#include <string_view>

#include "platform/threads/main_thread_guard.h"

namespace wim_dax::gtk {
namespace {

constexpr std::string_view kItemInterface = "org.kde.StatusNotifierItem";

// Ayatana's object path for an id: every character but letters and digits becomes '_'.
std::string item_path(const std::string& id) {
    std::string path = "/org/ayatana/NotificationItem/";
    for (const char c : id) {
        // The id "my-app.1" gives "/org/ayatana/NotificationItem/my_app_1". The cast is needed
        // because isalnum is undefined for negative char values.
        path += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return path;
}

// What the filter, which runs on GDBus's own thread, reads: fixed once installed.
struct FilterState {
    std::string path;
    MainThreadPost post;
    std::weak_ptr<TrayItemClicks> clicks;
};

using Handler = std::function<void()> TrayItemClicks::*;

Handler handler_for(GDBusMessage* message, const FilterState& state) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return nullptr;
    }
    const char* path = g_dbus_message_get_path(message);
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    // D-Bus lets a method call leave out its interface, so a missing one is accepted while a
    // different one is not.
    if (!path || !member || state.path != path || (interface && kItemInterface != interface)) {
        return nullptr;
    }
    const std::string_view method(member);
    if (method == "Activate" || method == "SecondaryActivate") {
        return &TrayItemClicks::activate;
    }
    return method == "ContextMenu" ? &TrayItemClicks::context_menu : nullptr;
}

// GDBus's thread: answers the call at once and has the main thread act on it.
GDBusMessage* on_message(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                         gpointer data) {
    const auto& state = *static_cast<const FilterState*>(data);
    // Outgoing messages run through the filter too and must go on untouched.
    const Handler handler = incoming ? handler_for(message, state) : nullptr;
    if (!handler) {
        return message;
    }
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    // GDBus hands the filter its reference to the message, and returning null below marks it as
    // consumed. It is dropped only after the reply has been built from it.
    g_object_unref(message);
    (void)state.post([clicks = state.clicks, handler] {
        const auto live = clicks.lock();
        // The locked pointer keeps the handlers alive through the call, even if the handler
        // destroys the filter. An empty handler is skipped, though the caller already has its
        // reply.
        if (live && (*live).*handler) {
            ((*live).*handler)();
        }
    });
    return nullptr;
}

}  // namespace

std::expected<GObjectPtr<GDBusConnection>, std::string> session_bus() {
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        std::string message = std::string("there is no session bus (") +
                              (error ? error->message : "unknown reason") + ")";
        g_clear_error(&error);
        return std::unexpected(message);
    }
    return bus;
}

std::expected<std::unique_ptr<TrayItemClickFilter>, std::string> TrayItemClickFilter::install(
    const std::string& item_id, MainThreadPost post, TrayItemClicks clicks) {
    threads::require_main_thread("TrayItemClickFilter::install");
    auto bus = session_bus();
    if (!bus) {
        return std::unexpected(bus.error());
    }
    auto shared = std::make_shared<TrayItemClicks>(std::move(clicks));
    auto* state = new FilterState{item_path(item_id), std::move(post), shared};
    std::unique_ptr<TrayItemClickFilter> filter(
        new TrayItemClickFilter(std::move(*bus), std::move(shared)));
    // GDBus frees the state once no filter call can use it any more.
    filter->filter_ =
        g_dbus_connection_add_filter(filter->bus_.get(), on_message, state,
                                     [](gpointer data) { delete static_cast<FilterState*>(data); });
    return filter;
}

TrayItemClickFilter::~TrayItemClickFilter() {
    threads::require_main_thread("TrayItemClickFilter::~TrayItemClickFilter");
    g_dbus_connection_remove_filter(bus_.get(), filter_);
}

}  // namespace wim_dax::gtk
