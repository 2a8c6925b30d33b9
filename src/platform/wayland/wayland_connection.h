#pragma once

// A connection to the Wayland compositor named by WAYLAND_DISPLAY, with the globals it offers,
// and a small owner of protocol objects. The connection and its objects belong to the one thread
// that uses them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wayland-client.h>

namespace wim_dax::platform::wayland {

struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
};

// A protocol object, destroyed with its destructor request when it has one.
class Proxy {
public:
    Proxy() = default;
    Proxy(wl_proxy* proxy, std::optional<std::uint32_t> destroy_opcode)
        : proxy_(proxy), destroy_opcode_(destroy_opcode) {}
    Proxy(Proxy&& other) noexcept;
    Proxy& operator=(Proxy&& other) noexcept;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;
    ~Proxy() { reset(); }

    wl_proxy* get() const { return proxy_; }
    explicit operator bool() const { return proxy_ != nullptr; }
    void reset();

private:
    wl_proxy* proxy_ = nullptr;
    std::optional<std::uint32_t> destroy_opcode_;
};

class WaylandConnection {
public:
    // Connects and lists the globals; fails with a sentence when no compositor answers.
    static std::expected<std::unique_ptr<WaylandConnection>, std::string> connect();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    const std::vector<Global>& globals() const { return *globals_; }
    // The version of the first global of that interface; none when it is not offered.
    std::optional<std::uint32_t> version_of(std::string_view interface) const;
    // Binds the first global of `type`'s interface at its version, at most `max_version`; null
    // when the compositor does not offer it.
    wl_proxy* bind(const wl_interface& type, std::uint32_t max_version);

    // Sends what is queued and handles every event that came before the compositor's answer.
    std::expected<void, std::string> roundtrip();
    // Handles the events that arrive until `wake_fd` is readable or the time is up.
    std::expected<void, std::string> dispatch(int wake_fd, std::chrono::milliseconds timeout);
    // Sends what is queued without waiting for an answer.
    std::expected<void, std::string> flush();
    bool broken() const;

private:
    WaylandConnection(wl_display* display, wl_registry* registry,
                      std::unique_ptr<std::vector<Global>> globals);
    std::string broken_reason() const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<std::vector<Global>> globals_;
};

// What the compositor tells of itself: the interface names of its globals, and the name of the
// process at the other end of the socket ("weston"; empty when the system does not tell it).
struct CompositorProbe {
    std::vector<std::string> globals;
    std::string process_name;
};

// Fails with the reason when no compositor answers.
std::expected<CompositorProbe, std::string> probe_compositor();

}  // namespace wim_dax::platform::wayland
