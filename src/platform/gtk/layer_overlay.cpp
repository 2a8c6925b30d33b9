#include "platform/gtk/layer_overlay.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include "platform/threads/main_thread_guard.h"

namespace wim_dax::gtk {
namespace {

// Maps the window again, unless it was hidden meanwhile.
gboolean map_again(gpointer data) {
    auto* widget = static_cast<GtkWidget*>(data);
    if (gtk_widget_get_visible(widget)) {
        gtk_widget_hide(widget);
        gtk_widget_show(widget);
    }
    return G_SOURCE_REMOVE;
}

// gtk-layer-shell 0.8 under GTK 3.24.38 never paints a window's first map as a layer surface:
// the surface is configured and stays without a buffer. Later maps paint, so the first one is
// done again once the compositor's configure has been handled.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), nullptr);
    gdk_display_sync(gtk_widget_get_display(widget));
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, map_again, g_object_ref(widget), g_object_unref);
    return FALSE;
}

}  // namespace

bool make_layer_overlay(GtkWindow* window) {
    threads::require_main_thread("make_layer_overlay");
    if (!gtk_layer_is_supported())
        return false;
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "wim-dax-overlay");
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    // Anchored to the top left corner, the margins place it like a position would.
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_exclusive_zone(window, -1);
    g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), nullptr);
    return true;
}

bool is_layer_overlay(GtkWindow* window) {
    threads::require_main_thread("is_layer_overlay");
    return gtk_layer_is_layer_window(window);
}

// gtk-layer-shell sizes the surface from the window's size request: a mapped window asked to
// resize keeps the size of its first configure.
void resize_layer_overlay(GtkWindow* window, int width, int height) {
    threads::require_main_thread("resize_layer_overlay");
    gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
    gtk_window_resize(window, width, height);
}

void place_layer_overlay(GtkWindow* window, int x, int y) {
    threads::require_main_thread("place_layer_overlay");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    GdkRectangle area{};
    if (monitor != nullptr) {
        gdk_monitor_get_geometry(monitor, &area);
        gtk_layer_set_monitor(window, monitor);
    }
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, x - area.x);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, y - area.y);
}

}  // namespace wim_dax::gtk
