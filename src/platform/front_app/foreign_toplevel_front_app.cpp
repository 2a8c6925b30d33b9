#include "platform/front_app/foreign_toplevel_front_app.h"

#include <errno.h>
#include <unistd.h>

#include <map>

#include "platform/wayland/foreign_toplevel_protocol.h"
#include "platform/wayland/wayland_connection.h"

namespace wim_dax::platform::front_app {
namespace {

namespace ft = wayland::foreign_toplevel;
using wayland::Proxy;

struct Toplevel {
    Proxy handle;
    std::string app_id;
    bool activated = false;
    // What the compositor sends takes effect with its done event.
    std::string pending_app_id;
    bool pending_activated = false;
    // Dropped after the events at hand are handled.
    bool closed = false;
};

// GTK names our windows by the program's name.
bool is_own_app_id(std::string_view app_id) {
    return app_id == program_invocation_short_name;
}

}  // namespace

struct ForeignToplevelFrontApp::Listing {
    std::unique_ptr<wayland::WaylandConnection> connection;
    Proxy manager;
    std::map<wl_proxy*, std::unique_ptr<Toplevel>> toplevels;

    static void on_toplevel(void* data, wl_proxy*, wl_proxy* handle) {
        auto toplevel = std::make_unique<Toplevel>();
        toplevel->handle = Proxy(handle, ft::kHandleDestroy);
        wl_proxy_add_listener(
            handle,
            reinterpret_cast<void (**)(void)>(const_cast<ft::HandleListener*>(&kHandleListener)),
            toplevel.get());
        static_cast<Listing*>(data)->toplevels[handle] = std::move(toplevel);
    }
    static void on_finished(void*, wl_proxy*) {}

    static void on_app_id(void* data, wl_proxy*, const char* app_id) {
        static_cast<Toplevel*>(data)->pending_app_id = app_id;
    }
    static void on_state(void* data, wl_proxy*, wl_array* state) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->pending_activated = false;
        const auto* entries = static_cast<const std::uint32_t*>(state->data);
        for (std::size_t i = 0; i < state->size / sizeof(std::uint32_t); ++i)
            toplevel->pending_activated |= entries[i] == ft::kStateActivated;
    }
    static void on_done(void* data, wl_proxy*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->app_id = toplevel->pending_app_id;
        toplevel->activated = toplevel->pending_activated;
    }
    static void on_closed(void* data, wl_proxy*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->closed = true;
        toplevel->activated = false;
    }
    static void ignore_text(void*, wl_proxy*, const char*) {}
    static void ignore_object(void*, wl_proxy*, wl_proxy*) {}

    static constexpr ft::ManagerListener kManagerListener = {on_toplevel, on_finished};
    static constexpr ft::HandleListener kHandleListener = {
        ignore_text, on_app_id, ignore_object, ignore_object,
        on_state,    on_done,   on_closed,     ignore_object};
};

ForeignToplevelFrontApp::ForeignToplevelFrontApp() = default;

ForeignToplevelFrontApp::~ForeignToplevelFrontApp() = default;

std::expected<ForeignToplevelFrontApp::Listing*, std::string>
ForeignToplevelFrontApp::current_listing() {
    if (listing_ && !listing_->connection->broken()) {
        if (auto updated = listing_->connection->roundtrip(); updated) {
            std::erase_if(listing_->toplevels,
                          [](const auto& entry) { return entry.second->closed; });
            return listing_.get();
        }
    }
    listing_.reset();
    auto connection = wayland::WaylandConnection::connect();
    if (!connection)
        return std::unexpected("The front application cannot be read: " + connection.error());
    auto listing = std::make_unique<Listing>();
    listing->connection = std::move(*connection);
    listing->manager = Proxy(listing->connection->bind(ft::kManagerInterface, 3), std::nullopt);
    if (!listing->manager) {
        return std::unexpected(std::string(
            "The front application cannot be read: the Wayland compositor does not list its "
            "windows."));
    }
    wl_proxy_add_listener(listing->manager.get(),
                          reinterpret_cast<void (**)(void)>(
                              const_cast<ft::ManagerListener*>(&Listing::kManagerListener)),
                          listing.get());
    // The first round trip brings the windows, the second their app ids and states.
    for (int trip = 0; trip < 2; ++trip) {
        if (auto listed = listing->connection->roundtrip(); !listed)
            return std::unexpected("The front application cannot be read: " + listed.error());
    }
    listing_ = std::move(listing);
    return listing_.get();
}

std::expected<FrontWindow, std::string> ForeignToplevelFrontApp::front_window() {
    std::lock_guard lock(mutex_);
    auto listing = current_listing();
    if (!listing)
        return std::unexpected(listing.error());
    for (const auto& [handle, toplevel] : (*listing)->toplevels) {
        if (!toplevel->activated)
            continue;
        if (toplevel->app_id.empty())
            return std::unexpected(std::string(kEmptyBundleId));
        if (is_own_app_id(toplevel->app_id))
            return FrontWindow{std::string(kOwnBundleId), std::string(kOwnAppName), ::getpid()};
        return FrontWindow{toplevel->app_id, toplevel->app_id, std::nullopt};
    }
    return std::unexpected(std::string(kNullResponse));
}

std::expected<std::optional<pid_t>, std::string> ForeignToplevelFrontApp::pid_of_class(
    std::string_view app_id) {
    std::lock_guard lock(mutex_);
    auto listing = current_listing();
    if (!listing)
        return std::unexpected(listing.error());
    for (const auto& [handle, toplevel] : (*listing)->toplevels) {
        if (toplevel->app_id == app_id)
            return pid_t{0};
    }
    return std::nullopt;
}

}  // namespace wim_dax::platform::front_app
