/* A GTK 3 window with one text entry, for tests that put text into a real application.
 *
 *   gtk_entry_window [initial text]
 *
 * The initial text starts selected. Prints "ready <pid>" once the entry has the keyboard focus,
 * "key <modifiers><name>" for every key press (modifiers "ctrl+", "alt+", "shift+"),
 * "changed: <entry text>" whenever the text changes, and "text: <entry text>" when the window is
 * closed or the program gets SIGTERM. */

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static GtkWidget* entry;

static void finish(void) {
    printf("text: %s\n", gtk_entry_get_text(GTK_ENTRY(entry)));
    fflush(stdout);
    gtk_main_quit();
}

static gboolean on_sigterm(gpointer data) {
    (void)data;
    /* Keys the X server delivered before the signal still count. */
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration();
    finish();
    return G_SOURCE_REMOVE;
}

static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    finish();
    return TRUE;
}

static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    (void)widget;
    (void)data;
    const char* name = gdk_keyval_name(event->keyval);
    printf("key %s%s%s%s\n", (event->state & GDK_CONTROL_MASK) ? "ctrl+" : "",
           (event->state & GDK_MOD1_MASK) ? "alt+" : "",
           (event->state & GDK_SHIFT_MASK) ? "shift+" : "", name != NULL ? name : "?");
    fflush(stdout);
    return FALSE;
}

static void on_changed(GtkEditable* editable, gpointer data) {
    (void)data;
    printf("changed: %s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
    fflush(stdout);
}

static gboolean on_focus(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    static gboolean announced = FALSE;
    if (!announced) {
        announced = TRUE;
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
        printf("ready %ld\n", (long)getpid());
        fflush(stdout);
    }
    return FALSE;
}

static gboolean on_map(GtkWidget* window, GdkEvent* event, gpointer data) {
    (void)event;
    (void)data;
    /* Without a window manager nobody else gives the window the focus. */
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(entry);
    return FALSE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Entry");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
    entry = gtk_entry_new();
    if (argc > 1)
        gtk_entry_set_text(GTK_ENTRY(entry), argv[1]);
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(on_key), NULL);
    g_signal_connect(entry, "focus-in-event", G_CALLBACK(on_focus), NULL);
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), NULL);
    g_unix_signal_add(SIGTERM, on_sigterm, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
