#include "platform/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/core.h>

#include "platform/gtk/gobject_ptr.h"

namespace wim_dax::gtk {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

std::expected<void, std::string> tray_host_running() {
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        std::string message =
            fmt::format("there is no session bus ({})", error ? error->message : "unknown reason");
        g_clear_error(&error);
        return std::unexpected(message);
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        std::string message =
            fmt::format("the session bus did not answer ({})", error ? error->message : "");
        g_clear_error(&error);
        return std::unexpected(message);
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    if (!owned) {
        return std::unexpected(std::string("no tray host is running on the session bus"));
    }
    return {};
}

class AyatanaTray final : public shell::TrayIcon {
public:
    explicit AyatanaTray(const shell::TraySpec& spec)
        : on_item_(spec.on_menu_item),
          indicator_(app_indicator_new(spec.id.c_str(),
                                       spec.icon ? spec.icon->c_str() : "audio-input-microphone",
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS)) {
        app_indicator_set_title(indicator_.get(), spec.title.c_str());
        GtkWidget* menu = gtk_menu_new();
        for (const auto& item : spec.menu) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
            g_object_set_data_full(G_OBJECT(entry), "wim-dax-item", g_strdup(item.id.c_str()),
                                   g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(on_activate), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        }
        gtk_widget_show_all(menu);
        app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    }
    ~AyatanaTray() override {
        if (GtkMenu* menu = app_indicator_get_menu(indicator_.get())) {
            gtk_container_foreach(
                GTK_CONTAINER(menu),
                [](GtkWidget* entry, gpointer self) {
                    g_signal_handlers_disconnect_by_data(entry, self);
                },
                this);
        }
    }

    void set_visible(bool visible) override {
        app_indicator_set_status(
            indicator_.get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    }

private:
    static void on_activate(GtkMenuItem* entry, gpointer data) {
        auto* tray = static_cast<AyatanaTray*>(data);
        const auto* id =
            static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "wim-dax-item"));
        if (tray->on_item_ && id) {
            tray->on_item_(id);
        }
    }

    std::function<void(std::string_view)> on_item_;
    GObjectPtr<AppIndicator> indicator_;
};

}  // namespace

std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_ayatana_tray(
    const shell::TraySpec& spec) {
    if (auto host = tray_host_running(); !host) {
        return std::unexpected(host.error());
    }
    return std::make_shared<AyatanaTray>(spec);
}

}  // namespace wim_dax::gtk
