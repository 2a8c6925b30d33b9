/* A GTK 3 window with two entries, for the field reader against a real desktop:
 *
 *   field_window [--class=CLASS] FIRST SECOND plain|password|chat
 *
 * The first entry holds FIRST and has the focus; the second holds SECOND and hides its text
 * when the third argument is "password". With "chat" the first entry is a chat field: Return
 * sends its text, printed as "sent TEXT", and empties it. Prints "ready" once the first entry
 * has the focus and "changed TEXT" whenever its text changes; SIGUSR1 moves the focus to the
 * second entry and prints "moved". */

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static GtkWidget* first;
static GtkWidget* second;

static gboolean report_ready(gpointer data) {
    (void)data;
    if (!gtk_widget_has_focus(first))
        return G_SOURCE_CONTINUE;
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void report_change(GtkEditable* entry, gpointer data) {
    (void)data;
    printf("changed %s\n", gtk_entry_get_text(GTK_ENTRY(entry)));
    fflush(stdout);
}

static void send_message(GtkEntry* entry, gpointer data) {
    (void)data;
    printf("sent %s\n", gtk_entry_get_text(entry));
    fflush(stdout);
    gtk_entry_set_text(entry, "");
}

static gboolean move_focus(gpointer data) {
    (void)data;
    gtk_widget_grab_focus(second);
    printf("moved\n");
    fflush(stdout);
    return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv) || argc != 4) {
        fprintf(stderr,
                "usage: field_window [--class=CLASS] FIRST SECOND plain|password|chat (with a "
                "display)\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    first = gtk_entry_new();
    second = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(first), argv[1]);
    gtk_entry_set_text(GTK_ENTRY(second), argv[2]);
    if (strcmp(argv[3], "password") == 0)
        gtk_entry_set_visibility(GTK_ENTRY(second), FALSE);
    if (strcmp(argv[3], "chat") == 0)
        g_signal_connect(first, "activate", G_CALLBACK(send_message), NULL);
    gtk_container_add(GTK_CONTAINER(box), first);
    gtk_container_add(GTK_CONTAINER(box), second);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(first);
    gtk_editable_set_position(GTK_EDITABLE(first), -1);
    g_signal_connect(first, "changed", G_CALLBACK(report_change), NULL);
    g_timeout_add(50, report_ready, NULL);
    g_unix_signal_add(SIGUSR1, move_focus, NULL);
    gtk_main();
    return 0;
}
