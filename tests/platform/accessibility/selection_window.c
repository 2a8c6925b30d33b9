/* A GTK 3 window with one focused entry whose text and selection come from the command line:
 * selection_window TEXT START END. It prints "ready" once the entry has the focus; SIGUSR1
 * selects the whole text, as a user changing the selection would. */

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static GtkWidget* entry;

static gboolean report_ready(gpointer data) {
    (void)data;
    if (!gtk_widget_has_focus(entry)) {
        return G_SOURCE_CONTINUE;
    }
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static gboolean select_all(gpointer data) {
    (void)data;
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    printf("selected all\n");
    fflush(stdout);
    return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
    if (argc != 4 || !gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "usage: selection_window TEXT START END (with a display)\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), argv[1]);
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), atoi(argv[2]), atoi(argv[3]));
    g_timeout_add(50, report_ready, NULL);
    g_unix_signal_add(SIGUSR1, select_all, NULL);
    gtk_main();
    return 0;
}
