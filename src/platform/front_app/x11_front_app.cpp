#include "platform/front_app/x11_front_app.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/x11/display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace wim_dax::platform::front_app {
namespace {

struct FreeXData {
    void operator()(unsigned char* data) const { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, FreeXData>;

// The first 32-bit item of a property, or none when it is absent or of another form.
std::optional<unsigned long> read_cardinal(::Display* display, ::Window window, const char* name,
                                           ::Atom type) {
    const ::Atom property = XInternAtom(display, name, False);
    ::Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, type,
                                          &actual_type, &format, &count, &remaining, &raw);
    const XData data(raw);
    if (status != Success || !data || actual_type != type || format != 32 || count < 1) {
        return std::nullopt;
    }
    // Xlib hands 32-bit items to clients as longs.
    return *reinterpret_cast<const unsigned long*>(data.get());
}

// The class part of WM_CLASS (after the instance name), empty when the window has none.
std::string window_class(::Display* display, ::Window window) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) {
        return {};
    }
    std::string text = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
}

// The window manager's clients, or the root's children when no window manager lists them.
std::vector<::Window> top_level_windows(::Display* display) {
    const ::Window root = DefaultRootWindow(display);
    const ::Atom property = XInternAtom(display, "_NET_CLIENT_LIST", False);
    ::Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, root, property, 0, 65536, False, XA_WINDOW,
                                          &actual_type, &format, &count, &remaining, &raw);
    const XData data(raw);
    if (status == Success && data && actual_type == XA_WINDOW && format == 32 && count > 0) {
        const auto* items = reinterpret_cast<const unsigned long*>(data.get());
        return {items, items + count};
    }
    ::Window root_return = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &child_count) == 0) {
        return {};
    }
    std::vector<::Window> windows(children, children + child_count);
    XFree(children);
    return windows;
}

}  // namespace

struct X11FrontApp::Connection {
    std::mutex mutex;
    std::optional<x11::XDisplay> display;

    std::expected<::Display*, std::string> open() {
        if (display && display->connection_lost()) {
            display.reset();
        }
        if (!display) {
            auto opened = x11::XDisplay::open();
            if (!opened) {
                return std::unexpected("The front application cannot be read: " + opened.error() +
                                       ".");
            }
            display.emplace(std::move(*opened));
        }
        return display->get();
    }
};

X11FrontApp::X11FrontApp() : connection_(std::make_unique<Connection>()) {}

X11FrontApp::~X11FrontApp() = default;

std::expected<FrontWindow, std::string> X11FrontApp::front_window() {
    std::lock_guard lock(connection_->mutex);
    const auto connection = connection_->open();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    ::Display* x = *connection;
    const auto active = read_cardinal(x, DefaultRootWindow(x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || *active == None) {
        return std::unexpected(std::string(kNullResponse));
    }
    const auto window = static_cast<::Window>(*active);
    FrontWindow front;
    if (const auto pid = read_cardinal(x, window, "_NET_WM_PID", XA_CARDINAL)) {
        front.pid = static_cast<pid_t>(*pid);
    }
    if (front.pid == ::getpid()) {
        return FrontWindow{std::string(kOwnBundleId), std::string(kOwnAppName), front.pid};
    }
    front.bundle_id = window_class(x, window);
    if (front.bundle_id.empty()) {
        return std::unexpected(std::string(kEmptyBundleId));
    }
    front.localized_name = front.bundle_id;
    return front;
}

}  // namespace wim_dax::platform::front_app

namespace wim_dax::platform::front_app {

std::expected<std::optional<pid_t>, std::string> X11FrontApp::pid_of_class(
    std::string_view wanted) {
    std::lock_guard lock(connection_->mutex);
    const auto connection = connection_->open();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    ::Display* x = *connection;
    for (const ::Window window : top_level_windows(x)) {
        if (window_class(x, window) != wanted) {
            continue;
        }
        const auto pid = read_cardinal(x, window, "_NET_WM_PID", XA_CARDINAL);
        return static_cast<pid_t>(pid.value_or(0));
    }
    return std::nullopt;
}

}  // namespace wim_dax::platform::front_app
