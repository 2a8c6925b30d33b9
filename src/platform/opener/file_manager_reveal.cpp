/*
 * Shows a file in the running file manager through two blocking calls on the session bus: one asks
 * whether the file manager's name has an owner, the next passes it the file's URI. Both go through
 * one helper that turns a GLib error into text and a reply into an owning pointer. Any failure
 * ends the sequence, and its text goes back to the caller.
 */
#include "platform/opener/file_manager_reveal.h"

#include <gio/gio.h>

#include <memory>

#include <fmt/core.h>

namespace wim_dax::opener {
namespace {

// Applies to each call: the two made for one file can block for up to 10 seconds together.
constexpr int kCallTimeoutMs = 5000;

// Gives back one reference. The session bus connection is shared within the process, so this does
// not close it for other users.
template <typename T>
struct GObjectDelete {
    void operator()(T* object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectDelete<GDBusConnection>>;
using Reply = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

// Takes over `error` and frees it after copying the message; the caller's own pointer is not
// cleared and must not be used again. Null gives "unknown error".
std::string take_message(GError* error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

std::expected<Reply, std::string> call(GDBusConnection* bus, const char* name, const char* path,
                                       const char* interface, const char* method,
                                       GVariant* arguments) {
    GError* error = nullptr;
    // Floating `arguments` are consumed by the call. No reply type is demanded, so the caller must
    // unpack the shape the method returns. The flag also keeps the bus from starting a file
    // manager that quits after the owner check.
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        return std::unexpected(take_message(error));
    }
    return Reply(reply, &g_variant_unref);
}

// Only a file manager already running is asked: the bus would otherwise start one it knows of.
std::expected<bool, std::string> has_owner(GDBusConnection* bus) {
    auto reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", g_variant_new("(s)", kFileManagerBusName));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    // GLib writes a "b" as a gboolean, which is an int, so a C++ bool cannot stand in here.
    gboolean owned = FALSE;
    g_variant_get(reply->get(), "(b)", &owned);
    return owned == TRUE;
}

}  // namespace

std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path) {
    GError* error = nullptr;
    Connection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        return std::unexpected("the session bus is not reachable: " + take_message(error));
    }
    // An error means the question itself failed; false means it was answered and nobody owns the
    // name.
    const auto owned = has_owner(bus.get());
    if (!owned) {
        return std::unexpected(owned.error());
    }
    if (!*owned) {
        return std::unexpected(fmt::format("no file manager owns {}", kFileManagerBusName));
    }
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        return std::unexpected(take_message(error));
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    // The builder holds its own copy of the text by now.
    g_free(uri);
    // Packing "(ass)" ends the builder, so it needs no clearing afterwards.
    auto shown = call(bus.get(), kFileManagerBusName, "/org/freedesktop/FileManager1",
                      kFileManagerBusName, "ShowItems", g_variant_new("(ass)", &uris, ""));
    if (!shown) {
        return std::unexpected(shown.error());
    }
    return {};
}

}  // namespace wim_dax::opener
