#include "platform/gtk/gtk_tray.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <optional>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray_item_clicks.h"
#include "platform/threads/main_thread_guard.h"

namespace wim_dax::gtk {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// One call on the session bus and its single reply value; `what` names the call in the error.
std::expected<GVariant*, std::string> call_bus(GDBusConnection* bus, const char* destination,
                                               const char* path, const char* interface,
                                               const char* method, GVariant* arguments,
                                               const GVariantType* reply_type,
                                               std::string_view what) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments,
                                    reply_type, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        std::string message = fmt::format("{} ({})", what, error ? error->message : "");
        g_clear_error(&error);
        return std::unexpected(message);
    }
    GVariant* value = g_variant_get_child_value(reply, 0);
    g_variant_unref(reply);
    return value;
}

// A tray is there when a watcher owns its name and a host (a panel) reads the items from it.
// An item registered with a watcher no panel reads is never seen, and without a watcher
// libayatana falls back to a status icon that nothing embeds: neither counts as a tray.
std::expected<void, std::string> tray_host_running() {
    const auto bus = session_bus();
    if (!bus) {
        return std::unexpected(bus.error());
    }
    const auto owned =
        call_bus(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kWatcher),
                 G_VARIANT_TYPE("(b)"), "the session bus did not answer");
    if (!owned) {
        return std::unexpected(owned.error());
    }
    const bool watcher = g_variant_get_boolean(*owned);
    g_variant_unref(*owned);
    if (!watcher) {
        return std::unexpected(std::string("no tray host is running on the session bus"));
    }
    const auto host =
        call_bus(bus->get(), kWatcher, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                 "Get", g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"),
                 G_VARIANT_TYPE("(v)"), "the tray watcher did not answer");
    if (!host) {
        return std::unexpected(host.error());
    }
    GVariant* value = g_variant_get_variant(*host);
    g_variant_unref(*host);
    const bool shown =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    if (!shown) {
        return std::unexpected(
            std::string("a tray watcher runs on the session bus, but no panel shows its icons"));
    }
    return {};
}

// "Ctrl+Q" as GTK names it: "<Control>q".
std::optional<std::pair<guint, GdkModifierType>> parse_accelerator(const std::string& text) {
    constexpr std::string_view kControl = "Ctrl+";
    if (!text.starts_with(kControl) || text.size() != kControl.size() + 1) {
        return std::nullopt;
    }
    const guint key = gdk_unicode_to_keyval(g_unichar_tolower(text.back()));
    return std::pair{key, GDK_CONTROL_MASK};
}

// The status item itself; main thread only.
class Indicator {
public:
    Indicator(const std::string& id, const std::string& title,
              const std::optional<std::filesystem::path>& icon,
              platform::tray::TrayClickHandler on_click)
        : on_click_(std::move(on_click)),
          indicator_(app_indicator_new(id.c_str(), "audio-input-microphone",
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS)),
          accelerators_(gtk_accel_group_new()) {
        threads::require_main_thread("Indicator::Indicator");
        if (icon) {
            set_icon(*icon);
        }
        app_indicator_set_title(indicator_.get(), title.c_str());
        set_menu({});
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    }
    Indicator(const Indicator&) = delete;
    Indicator& operator=(const Indicator&) = delete;
    ~Indicator() {
        threads::require_main_thread("Indicator::~Indicator");
        disconnect_menu();
    }

    // The folder as the icon theme path and the file's stem as the name: hosts such as swaybar
    // look a name up in a theme and cannot load a file path given as one.
    void set_icon(const std::filesystem::path& path) {
        threads::require_main_thread("Indicator::set_icon");
        app_indicator_set_icon_theme_path(indicator_.get(), path.parent_path().c_str());
        app_indicator_set_icon_full(indicator_.get(), path.stem().c_str(), "Wim Dax");
    }

    void set_menu(const platform::tray::TrayMenuModel& model) {
        threads::require_main_thread("Indicator::set_menu");
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accelerators_.get());
        for (const auto& entry : model) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item(entry));
        }
        gtk_widget_show_all(menu);
        disconnect_menu();
        app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
    }

    void set_visible(bool visible) {
        threads::require_main_thread("Indicator::set_visible");
        app_indicator_set_status(
            indicator_.get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    }

    // Hosts that draw no dbusmenu (swaybar) activate the item and ask it for its menu.
    std::expected<void, std::string> answer_clicks(const std::string& id, MainThreadPost post,
                                                   std::function<void()> on_activate) {
        threads::require_main_thread("Indicator::answer_clicks");
        // Off X11 a client cannot place a popup at the panel (GTK makes it a toplevel in the
        // middle of the screen that takes the focus from the application in front), so there a
        // host that draws no menu gets the window that holds every item's action instead.
        std::function<void()> context_menu = [this] { pop_up_menu(); };
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
            context_menu = on_activate;
        }
        auto filter = TrayItemClickFilter::install(
            id, std::move(post),
            {.activate = std::move(on_activate), .context_menu = std::move(context_menu)});
        if (!filter) {
            return std::unexpected(filter.error());
        }
        clicks_ = std::move(*filter);
        return {};
    }

private:
    GtkWidget* menu_item(const platform::tray::TrayMenuEntry& entry) {
        if (entry.separator) {
            return gtk_separator_menu_item_new();
        }
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        if (const auto accelerator = parse_accelerator(entry.accelerator)) {
            gtk_widget_add_accelerator(item, "activate", accelerators_.get(), accelerator->first,
                                       accelerator->second, GTK_ACCEL_VISIBLE);
        }
        g_object_set_data_full(G_OBJECT(item), "wim-dax-item", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
        return item;
    }

    // The old menu may outlive this object inside the indicator: its items must not call back.
    void disconnect_menu() {
        if (GtkMenu* menu = app_indicator_get_menu(indicator_.get())) {
            gtk_container_foreach(
                GTK_CONTAINER(menu),
                [](GtkWidget* entry, gpointer self) {
                    g_signal_handlers_disconnect_by_data(entry, self);
                },
                this);
        }
    }

    // At the pointer, which is where the host was clicked; the host's own coordinates are in
    // its output's space, which a client cannot place a menu in on every desktop.
    void pop_up_menu() {
        threads::require_main_thread("Indicator::pop_up_menu");
        GtkMenu* menu = app_indicator_get_menu(indicator_.get());
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!menu || !pointer) {
            return;
        }
        GdkWindow* root = gdk_get_default_root_window();
        GdkRectangle at{0, 0, 1, 1};
        gdk_window_get_device_position(root, pointer, &at.x, &at.y, nullptr);
        gtk_menu_popup_at_rect(menu, root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                               nullptr);
    }

    static void on_activate(GtkMenuItem* entry, gpointer data) {
        auto* indicator = static_cast<Indicator*>(data);
        const auto* id =
            static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "wim-dax-item"));
        if (indicator->on_click_ && id) {
            indicator->on_click_(id);
        }
    }

    platform::tray::TrayClickHandler on_click_;
    GObjectPtr<AppIndicator> indicator_;
    GObjectPtr<GtkAccelGroup> accelerators_;
    std::unique_ptr<TrayItemClickFilter> clicks_;  // none: only dbusmenu hosts reach the item
};

// The desktop shell's plain tray: a fixed menu, changed on the main thread.
class AyatanaTray final : public shell::TrayIcon {
public:
    explicit AyatanaTray(const shell::TraySpec& spec)
        : indicator_(spec.id, spec.title, spec.icon, spec.on_menu_item) {
        platform::tray::TrayMenuModel model;
        for (const auto& item : spec.menu) {
            model.push_back({.id = item.id, .label = item.label});
        }
        indicator_.set_menu(model);
    }

    void set_visible(bool visible) override { indicator_.set_visible(visible); }

private:
    Indicator indicator_;
};

class AyatanaTrayHost final : public platform::tray::TrayHost {
public:
    explicit AyatanaTrayHost(AyatanaTrayOptions options)
        : post_(std::move(options.post)),
          indicator_(std::make_shared<Indicator>(options.id, options.title, options.icon,
                                                 std::move(options.on_click))) {}
    ~AyatanaTrayHost() override {
        // The indicator is released on the main thread, after the changes queued before.
        (void)post_([indicator = std::move(indicator_)] {});
    }

    // Main thread, once made.
    std::expected<void, std::string> answer_clicks(const std::string& id,
                                                   std::function<void()> on_activate) {
        return indicator_->answer_clicks(id, post_, std::move(on_activate));
    }

    std::expected<void, std::string> load_icon(const std::filesystem::path& path) override {
        return read_tray_image(path);
    }
    std::expected<void, std::string> set_icon(const std::filesystem::path& path) override {
        return post_([indicator = indicator_, path] { indicator->set_icon(path); });
    }
    std::expected<void, std::string> set_menu(const platform::tray::TrayMenuModel& menu) override {
        return post_([indicator = indicator_, menu] { indicator->set_menu(menu); });
    }
    std::expected<void, std::string> set_visible(bool visible) override {
        return post_([indicator = indicator_, visible] { indicator->set_visible(visible); });
    }

private:
    MainThreadPost post_;
    std::shared_ptr<Indicator> indicator_;
};

}  // namespace

std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_ayatana_tray(
    const shell::TraySpec& spec) {
    threads::require_main_thread("create_ayatana_tray");
    if (auto host = tray_host_running(); !host) {
        return std::unexpected(host.error());
    }
    return std::make_shared<AyatanaTray>(spec);
}

}  // namespace wim_dax::gtk

namespace wim_dax::gtk {

std::expected<void, std::string> read_tray_image(const std::filesystem::path& path) {
    GError* error = nullptr;
    GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!image) {
        std::string message = error ? error->message : "the image could not be read";
        g_clear_error(&error);
        return std::unexpected(message);
    }
    return {};
}

std::expected<std::shared_ptr<platform::tray::TrayHost>, std::string> create_ayatana_tray_host(
    AyatanaTrayOptions options) {
    threads::require_main_thread("create_ayatana_tray_host");
    if (auto host = tray_host_running(); !host) {
        return std::unexpected(host.error());
    }
    const std::string id = options.id;
    auto on_activate = std::move(options.on_activate);
    auto tray = std::make_shared<AyatanaTrayHost>(std::move(options));
    if (auto clicks = tray->answer_clicks(id, std::move(on_activate)); !clicks) {
        return std::unexpected(clicks.error());
    }
    return tray;
}

}  // namespace wim_dax::gtk
