#pragma once

// One X connection per user of X in this program, owned by the thread that uses it. X errors
// are values here: a trap collects the errors of its connection, and a lost connection ends
// only the thread that uses it, never the process.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace wim_dax::platform::x11 {

// Why no global key grab is possible in this session (no X display, or a Wayland session,
// Xwayland included); none when an X11 display is set.
std::optional<std::string> global_grab_unavailable_reason();

class XDisplay {
public:
    // Opens the display named by DISPLAY.
    static std::expected<XDisplay, std::string> open();

    XDisplay(XDisplay&& other) noexcept;
    XDisplay& operator=(XDisplay&& other) noexcept;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    ::Display* get() const { return display_; }
    // True once the connection broke; the display then answers nothing.
    bool connection_lost() const;

    // Waits until the connection has input to read, `wake_fd` is readable or the time is up.
    void wait_for_input(int wake_fd, std::chrono::milliseconds timeout) const;

private:
    struct State;
    XDisplay(::Display* display, std::unique_ptr<State> state);
    void close();

    ::Display* display_ = nullptr;
    std::unique_ptr<State> state_;
};

// Collects the X errors of one connection from its creation to its end. Call XSync before
// reading so that every request sent so far has been answered.
class ErrorTrap {
public:
    explicit ErrorTrap(::Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    const std::vector<unsigned char>& error_codes() const { return codes_; }

private:
    friend int trap_error(::Display*, XErrorEvent*);
    ::Display* display_;
    std::vector<unsigned char> codes_;
};

// An eventfd that makes a waiting X thread look up.
class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int fd() const { return fd_; }
    void wake() const;
    // Clears the wake-up; true when there was one.
    bool drain() const;

private:
    int fd_ = -1;
};

}  // namespace wim_dax::platform::x11
