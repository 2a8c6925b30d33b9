#include "platform/x11/display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/log/log.h"

namespace wim_dax::platform::x11 {

int trap_error(::Display* display, XErrorEvent* event);

namespace {

constexpr std::string_view kLogTarget = "x11";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The traps of our connections. Xlib's error handler is one for the whole process; errors of
// connections that are not ours go to the handler that was there before.
struct ErrorRouting {
    std::mutex mutex;
    std::map<::Display*, ErrorTrap*> traps;
    std::map<::Display*, bool> ours;
    XErrorHandler previous = nullptr;
};

ErrorRouting& routing() {
    static ErrorRouting routing;
    return routing;
}

int ignore_io_error(::Display*) {
    return 0;
}

void install_handlers_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        routing().previous = XSetErrorHandler(trap_error);
        // Xlib reports a broken connection here before the exit handler of the display runs.
        XSetIOErrorHandler(ignore_io_error);
    });
}

}  // namespace

int trap_error(::Display* display, XErrorEvent* event) {
    ErrorRouting& route = routing();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(route.mutex);
        if (auto trap = route.traps.find(display); trap != route.traps.end()) {
            trap->second->codes_.push_back(event->error_code);
            return 0;
        }
        if (route.ours.contains(display)) {
            log::debug(kLogTarget, "X error {} for request {}.{} ignored", event->error_code,
                       event->request_code, event->minor_code);
            return 0;
        }
        previous = route.previous;
    }
    return previous != nullptr ? previous(display, event) : 0;
}

std::optional<std::string> global_grab_unavailable_reason() {
    if (!environment("WAYLAND_DISPLAY").empty()) {
        return "this is a Wayland session (WAYLAND_DISPLAY is set), where applications cannot "
               "grab keys for the whole desktop";
    }
    if (environment("DISPLAY").empty()) {
        return "no X display is set (DISPLAY is empty)";
    }
    return std::nullopt;
}

struct XDisplay::State {
    std::atomic<bool> lost{false};
};

namespace {

void mark_lost(::Display*, void* data) {
    static_cast<std::atomic<bool>*>(data)->store(true);
    log::warn(kLogTarget, "The connection to the X display was lost");
}

}  // namespace

std::expected<XDisplay, std::string> XDisplay::open() {
    install_handlers_once();
    const std::string name = environment("DISPLAY");
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::unexpected("Could not open the X display '" + name +
                               "'. Check that DISPLAY names a running X server that this user "
                               "may connect to");
    }
    auto state = std::make_unique<State>();
    XSetIOErrorExitHandler(display, mark_lost, &state->lost);
    {
        std::lock_guard lock(routing().mutex);
        routing().ours[display] = true;
    }
    return XDisplay(display, std::move(state));
}

XDisplay::XDisplay(::Display* display, std::unique_ptr<State> state)
    : display_(display), state_(std::move(state)) {}

XDisplay::XDisplay(XDisplay&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), state_(std::move(other.state_)) {}

XDisplay& XDisplay::operator=(XDisplay&& other) noexcept {
    if (this != &other) {
        close();
        display_ = std::exchange(other.display_, nullptr);
        state_ = std::move(other.state_);
    }
    return *this;
}

XDisplay::~XDisplay() {
    close();
}

void XDisplay::close() {
    if (display_ == nullptr) {
        return;
    }
    XCloseDisplay(display_);
    std::lock_guard lock(routing().mutex);
    routing().ours.erase(display_);
    display_ = nullptr;
}

bool XDisplay::connection_lost() const {
    return state_ && state_->lost.load();
}

void XDisplay::wait_for_input(int wake_fd, std::chrono::milliseconds timeout) const {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int rc = ::poll(fds, 2, static_cast<int>(timeout.count()));
    if (rc < 0 && errno != EINTR) {
        log::debug(kLogTarget, "poll on the X connection failed: {}", std::strerror(errno));
    }
}

ErrorTrap::ErrorTrap(::Display* display) : display_(display) {
    install_handlers_once();
    std::lock_guard lock(routing().mutex);
    routing().traps[display_] = this;
}

ErrorTrap::~ErrorTrap() {
    std::lock_guard lock(routing().mutex);
    routing().traps.erase(display_);
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void WakeFd::wake() const {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}

bool WakeFd::drain() const {
    std::uint64_t count = 0;
    return ::read(fd_, &count, sizeof count) == sizeof count && count > 0;
}

}  // namespace wim_dax::platform::x11
