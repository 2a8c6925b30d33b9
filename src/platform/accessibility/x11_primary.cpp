#include "platform/accessibility/x11_primary.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <memory>
#include <thread>

namespace wim_dax::accessibility {
namespace {

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

// A window of our own that receives the converted selection.
class RequestorWindow {
public:
    explicit RequestorWindow(Display* display)
        : display_(display),
          window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)) {}
    ~RequestorWindow() { XDestroyWindow(display_, window_); }
    RequestorWindow(const RequestorWindow&) = delete;
    RequestorWindow& operator=(const RequestorWindow&) = delete;
    Window get() const { return window_; }

private:
    Display* display_;
    Window window_;
};

bool wait_for_notify(Display* display, Window window, std::chrono::milliseconds timeout,
                     XEvent& event) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

std::optional<pid_t> primary_owner_pid(Display* display) {
    const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
    if (owner == None) {
        return std::nullopt;
    }
    XResClientIdSpec spec{.client = owner, .mask = XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) {
        return std::nullopt;
    }
    std::optional<pid_t> pid;
    for (long i = 0; i < count && !pid; ++i) {
        if (const pid_t found = XResGetClientPid(&ids[i]); found > 0) {
            pid = found;
        }
    }
    XResClientIdsDestroy(count, ids);
    return pid;
}

std::optional<std::string> read_primary_text(Display* display, std::chrono::milliseconds timeout) {
    if (XGetSelectionOwner(display, XA_PRIMARY) == None) {
        return std::nullopt;
    }
    const RequestorWindow requestor(display);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "WIM_DAX_PRIMARY", False);
    XConvertSelection(display, XA_PRIMARY, utf8, property, requestor.get(), CurrentTime);
    XFlush(display);
    XEvent event;
    if (!wait_for_notify(display, requestor.get(), timeout, event) ||
        event.xselection.property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, requestor.get(), property, 0, 1 << 24, True, AnyPropertyType,
                           &type, &format, &items, &remaining, &raw) != Success) {
        return std::nullopt;
    }
    const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (type != utf8 || format != 8 || !data) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(data.get()), items);
}

}  // namespace wim_dax::accessibility
