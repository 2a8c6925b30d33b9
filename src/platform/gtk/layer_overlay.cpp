#include "platform/gtk/layer_overlay.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace wim_dax::gtk {

bool make_layer_overlay(GtkWindow* window) {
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
    return true;
}

bool is_layer_overlay(GtkWindow* window) {
    return gtk_layer_is_layer_window(window);
}

void place_layer_overlay(GtkWindow* window, int x, int y) {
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
