/* The frame of a test's stand-in for a desktop service: owns a name on the session bus that
 * DBUS_SESSION_BUS_ADDRESS names, has `on_bus` export its objects, prints "ready" once the name
 * is owned and serves until the name is lost. */
#pragma once

#include <gio/gio.h>
#include <stdio.h>

static void session_bus_service_ready(GDBusConnection* connection, const gchar* name,
                                      gpointer data) {
    (void)connection, (void)name, (void)data;
    printf("ready\n");
    fflush(stdout);
}

static void session_bus_service_lost(GDBusConnection* connection, const gchar* name,
                                     gpointer loop) {
    (void)connection;
    fprintf(stderr, "lost the name %s\n", name);
    g_main_loop_quit(loop);
}

/* The process status: it returns only when the name was lost. */
static int serve_session_bus_name(const char* name, GBusAcquiredCallback on_bus) {
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                   session_bus_service_ready, session_bus_service_lost, loop, NULL);
    g_main_loop_run(loop);
    return 1;
}
