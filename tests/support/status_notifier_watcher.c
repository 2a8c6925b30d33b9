/* A desktop's tray host as the session bus shows it: owns org.kde.StatusNotifierWatcher on
 * DBUS_SESSION_BUS_ADDRESS, takes the items' registrations and answers its properties. With
 * --without-host it says that no host (no panel) is registered, as a watcher whose panel has
 * gone does. Prints "ready" once it owns the name and "item SENDER PATH" for each registration.
 */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

#include "session_bus_service.h"

static const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "</interface></node>";

static gboolean host_registered = TRUE;

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                    const gchar* interface, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)path, (void)interface, (void)data;
    if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
        const char* service = NULL;
        g_variant_get(parameters, "(&s)", &service);
        printf("item %s %s\n", sender, service);
        fflush(stdout);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_property(GDBusConnection* connection, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* name, GError** error,
                             gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)error, (void)data;
    if (strcmp(name, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(host_registered);
    if (strcmp(name, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    return g_variant_new_strv(NULL, 0);
}

static void on_bus(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)name, (void)data;
    static const GDBusInterfaceVTable vtable = {on_call, on_property, NULL, {0}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, NULL);
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, NULL, NULL, NULL);
    g_dbus_node_info_unref(node);
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--without-host") == 0)
        host_registered = FALSE;
    return serve_session_bus_name("org.kde.StatusNotifierWatcher", on_bus);
}
