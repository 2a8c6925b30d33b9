#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <fstream>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace wim_dax::platform::wayland {
namespace {

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
               std::uint32_t version) {
    static_cast<std::vector<Global>*>(data)->push_back({name, interface, version});
}

void on_global_remove(void* data, wl_registry*, std::uint32_t name) {
    std::erase_if(*static_cast<std::vector<Global>*>(data),
                  [name](const Global& global) { return global.name == name; });
}

constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// The command name of the process that owns the other end of the display's socket.
std::string peer_process_name(wl_display* display) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(wl_display_get_fd(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.pid <= 0)
        return "";
    std::ifstream comm("/proc/" + std::to_string(peer.pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

Proxy::Proxy(Proxy&& other) noexcept
    : proxy_(std::exchange(other.proxy_, nullptr)), destroy_opcode_(other.destroy_opcode_) {}

Proxy& Proxy::operator=(Proxy&& other) noexcept {
    if (this != &other) {
        reset();
        proxy_ = std::exchange(other.proxy_, nullptr);
        destroy_opcode_ = other.destroy_opcode_;
    }
    return *this;
}

void Proxy::reset() {
    wl_proxy* proxy = std::exchange(proxy_, nullptr);
    if (proxy == nullptr)
        return;
    if (destroy_opcode_) {
        wl_proxy_marshal_flags(proxy, *destroy_opcode_, nullptr, wl_proxy_get_version(proxy),
                               WL_MARSHAL_FLAG_DESTROY);
        return;
    }
    wl_proxy_destroy(proxy);
}

std::expected<std::unique_ptr<WaylandConnection>, std::string> WaylandConnection::connect() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        return std::unexpected(
            std::string("No Wayland compositor is named (WAYLAND_DISPLAY is empty)."));
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return std::unexpected("Could not connect to the Wayland compositor '" + std::string(name) +
                               "': " + std::strerror(errno) + ".");
    }
    auto globals = std::make_unique<std::vector<Global>>();
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, globals.get());
    auto connection = std::unique_ptr<WaylandConnection>(
        new WaylandConnection(display, registry, std::move(globals)));
    if (auto listed = connection->roundtrip(); !listed)
        return std::unexpected(listed.error());
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display, wl_registry* registry,
                                     std::unique_ptr<std::vector<Global>> globals)
    : display_(display), registry_(registry), globals_(std::move(globals)) {}

WaylandConnection::~WaylandConnection() {
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

std::optional<std::uint32_t> WaylandConnection::version_of(std::string_view interface) const {
    for (const Global& global : *globals_) {
        if (global.interface == interface)
            return global.version;
    }
    return std::nullopt;
}

wl_proxy* WaylandConnection::bind(const wl_interface& type, std::uint32_t max_version) {
    for (const Global& global : *globals_) {
        if (global.interface != type.name)
            continue;
        const std::uint32_t version = std::min(global.version, max_version);
        return static_cast<wl_proxy*>(wl_registry_bind(registry_, global.name, &type, version));
    }
    return nullptr;
}

bool WaylandConnection::broken() const {
    return wl_display_get_error(display_) != 0;
}

std::string WaylandConnection::broken_reason() const {
    return "The connection to the Wayland compositor was lost: " +
           std::string(std::strerror(wl_display_get_error(display_))) + ".";
}

std::expected<void, std::string> WaylandConnection::roundtrip() {
    if (wl_display_roundtrip(display_) < 0)
        return std::unexpected(broken_reason());
    return {};
}

std::expected<void, std::string> WaylandConnection::flush() {
    if (wl_display_flush(display_) < 0 && errno != EAGAIN)
        return std::unexpected(broken_reason());
    return {};
}

std::expected<void, std::string> WaylandConnection::dispatch(int wake_fd,
                                                             std::chrono::milliseconds timeout) {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            return std::unexpected(broken_reason());
    }
    if (auto flushed = flush(); !flushed) {
        wl_display_cancel_read(display_);
        return flushed;
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(display_) < 0)
            return std::unexpected(broken_reason());
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0)
        return std::unexpected(broken_reason());
    return {};
}

std::expected<CompositorProbe, std::string> probe_compositor() {
    auto connection = WaylandConnection::connect();
    if (!connection)
        return std::unexpected(connection.error());
    CompositorProbe probe{.process_name = peer_process_name((*connection)->display())};
    for (const Global& global : (*connection)->globals())
        probe.globals.push_back(global.interface);
    return probe;
}

}  // namespace wim_dax::platform::wayland
