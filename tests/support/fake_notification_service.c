/* A desktop's notification service as the session bus shows it: owns
 * org.freedesktop.Notifications on DBUS_SESSION_BUS_ADDRESS and answers Notify with a new id, as
 * a notification daemon does. Prints "ready" once it owns the name and, for each Notify,
 * "notify LEN:APP LEN:SUMMARY LEN:BODY" and an end mark (0x1e) before the line break: byte
 * lengths, so that any text is read back whole.
 */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

#include "session_bus_service.h"

static const char* kServiceXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

static guint32 last_id = 0;

static void print_field(const char* text) {
    printf(" %zu:%s", strlen(text), text);
}

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                    const gchar* interface, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    if (strcmp(method, "Notify") == 0) {
        const char* app = NULL;
        const char* summary = NULL;
        const char* body = NULL;
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, NULL, NULL, &summary, &body, NULL,
                      NULL, NULL);
        printf("notify");
        print_field(app);
        print_field(summary);
        print_field(body);
        printf(" \x1e\n");
        fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
    } else if (strcmp(method, "GetCapabilities") == 0) {
        const char* capabilities[] = {"body", NULL};
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(^as)", capabilities));
    } else if (strcmp(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "fake-notifications", "tests", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, NULL);
    }
}

static void on_bus(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)name, (void)data;
    static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, NULL);
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                      node->interfaces[0], &vtable, NULL, NULL, NULL);
    g_dbus_node_info_unref(node);
}

int main(void) {
    return serve_session_bus_name("org.freedesktop.Notifications", on_bus);
}
