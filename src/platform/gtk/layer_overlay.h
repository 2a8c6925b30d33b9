#pragma once

// The overlay as a layer surface on Wayland compositors that offer the layer shell (the wlroots
// ones). There a plain toplevel window would take the keyboard focus when shown, and the
// dictated words would be pasted into the overlay instead of the application in front; a layer
// surface above every window with no keyboard interactivity never takes it.
//
// Main thread only; checked builds stop at a call from another
// (platform/threads/main_thread_guard.h).

#include <gtk/gtk.h>

namespace wim_dax::gtk {

// Makes the unrealised `window` a layer surface; false where the compositor offers no layer
// shell (X11, GNOME), and the window stays as it is.
bool make_layer_overlay(GtkWindow* window);

bool is_layer_overlay(GtkWindow* window);

// Gives a layer overlay a new size, also while it is mapped.
void resize_layer_overlay(GtkWindow* window, int width, int height);

// Puts a layer overlay's top left corner at (x, y) of the desktop, on the screen there.
void place_layer_overlay(GtkWindow* window, int x, int y);

}  // namespace wim_dax::gtk
