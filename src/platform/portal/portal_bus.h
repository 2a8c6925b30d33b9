#pragma once

// A private connection to the session bus for the desktop portal: method calls from any thread,
// the portal's request pattern (a call answered later by the Response signal of a Request
// object), and signal subscriptions whose handlers run on the connection's own thread.

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/portal/gvariant.h"
#include "platform/posix/unique_fd.h"
#include "platform/threads/thread.h"

namespace wim_dax::platform::portal {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr std::chrono::milliseconds kCallTimeout{5000};

// The codes of org.freedesktop.portal.Request's Response signal.
inline constexpr std::uint32_t kResponseSuccess = 0;
inline constexpr std::uint32_t kResponseCancelled = 1;

struct Response {
    std::uint32_t code = 0;
    Variant results;  // a{sv}
};

class PortalBus {
public:
    // Connects to the bus DBUS_SESSION_BUS_ADDRESS names (or the desktop's default one).
    static std::expected<std::shared_ptr<PortalBus>, std::string> connect();
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // A call on the portal object; `arguments` is a floating tuple, or null for none.
    std::expected<Variant, std::string> call(const char* interface, const char* method,
                                             GVariant* arguments,
                                             std::chrono::milliseconds timeout = kCallTimeout,
                                             const char* path = kPortalPath);
    // A call whose reply is one file descriptor (`(h)`).
    std::expected<posix::UniqueFd, std::string> call_for_fd(const char* interface,
                                                            const char* method,
                                                            GVariant* arguments);

    // Calls `method` with `leading` arguments (floating) and then `options`, to which the
    // handle token is added, and waits up to `timeout` for the request's Response.
    std::expected<Response, std::string> request(const char* interface, const char* method,
                                                 std::vector<GVariant*> leading, Options& options,
                                                 std::chrono::milliseconds timeout);

    // A token for a handle (request or session), unique on this connection.
    std::string new_token();

    // Ends its subscription when destroyed; the handler is never called after that returns.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept
            : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)) {}
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }
        void reset();

    private:
        friend class PortalBus;
        Subscription(std::shared_ptr<PortalBus> bus, unsigned id) : bus_(std::move(bus)), id_(id) {}
        std::shared_ptr<PortalBus> bus_;
        unsigned id_ = 0;
    };

    // The handler gets the object path and the signal's arguments.
    using SignalHandler = std::function<void(const std::string& path, GVariant* arguments)>;
    // Signals of the portal's name; `path` none for every object.
    Subscription subscribe(const char* interface, const char* signal,
                           std::optional<std::string> path, SignalHandler handler);

    // This connection's unique name as a path element (":1.42" as "1_42").
    std::string sender_element() const;

private:
    struct Loop;
    explicit PortalBus(std::unique_ptr<Loop> loop);
    // Runs `task` on the connection's thread and waits for it.
    void run_on_loop(const std::function<void()>& task);

    std::unique_ptr<Loop> loop_;
    std::weak_ptr<PortalBus> self_;
    std::atomic<std::uint64_t> tokens_{0};
};

// The GError's message, the error freed.
std::string take_error(GError* error);

}  // namespace wim_dax::platform::portal
