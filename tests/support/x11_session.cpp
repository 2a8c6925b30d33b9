/*
 * Runs Xvfb as a child process, learns its display number through a pipe and puts it in DISPLAY,
 * where XClient::open and programs started later find it. The environment belongs to the whole
 * process, so the server's destructor puts the earlier values back. Methods of XClient that type,
 * grab or send end with XSync, so the server has handled the requests when they return.
 * FocusedWindow borrows a client's connection and must be destroyed before that client.
 */
#include "support/x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <X11/extensions/XTest.h>
#include "support/process.h"

#include <cstdlib>
#include <thread>

extern char** environ;

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

// Collects bytes up to the first newline, since a read may bring just part of the line. The
// timeout covers the whole wait, not each read. Timeout, a failed poll or read, and end of file
// give an empty string.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poll_fd{fd, POLLIN, 0};
        // The remaining time is tested first because poll takes a negative timeout as "wait
        // forever".
        if (left.count() <= 0 || ::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return {};
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

// Allows about a second (100 rounds of 10 ms) for a normal exit before SIGKILL. The pid must be a
// child of this process, as waitpid both detects the exit and reaps the child.
void stop_process(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Xlib ends the process after a lost connection unless an exit handler returns; this one does
// nothing but return.
void keep_lost_connection(::Display*, void*) {}

}  // namespace

std::expected<std::unique_ptr<XvfbServer>, std::string> XvfbServer::start(
    std::chrono::milliseconds timeout, const std::string& screen) {
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of Xvfb; the copy made as descriptor 3 is the
    // one it inherits.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("no pipe for Xvfb's display number"));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The "3" after -displayfd must match the dup2 target above. With -noreset the server keeps
    // its state when its last client disconnects.
    const char* argv[] = {"Xvfb", "-displayfd",   "3",        "-nolisten", "tcp", "-screen",
                          "0",    screen.c_str(), "-noreset", nullptr};
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::unexpected(
            std::string("Xvfb is not installed (it comes with the xvfb package)"));
    }
    // The parent's write end is closed by now, so an Xvfb that exits early causes end of file here
    // instead of using up the timeout.
    const std::string number = read_display_number(fds[0], timeout);
    ::close(fds[0]);
    if (number.empty()) {
        stop_process(pid);
        return std::unexpected(std::string("Xvfb did not report a display in time"));
    }
    // The constructor is private, which rules out std::make_unique. A reported "99" becomes
    // display ":99".
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

XvfbServer::XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {
    // The old values are copied before setenv, which may invalidate getenv's pointers. The flags
    // tell an unset variable from one set to an empty string.
    if (const char* old = std::getenv("DISPLAY")) {
        had_display_ = true;
        saved_display_ = old;
    }
    if (const char* old = std::getenv("WAYLAND_DISPLAY")) {
        had_wayland_ = true;
        saved_wayland_ = old;
    }
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

XvfbServer::~XvfbServer() {
    // Does nothing if a test has already killed the server; the environment is restored either
    // way.
    kill();
    if (had_display_) {
        ::setenv("DISPLAY", saved_display_.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
    if (had_wayland_) {
        ::setenv("WAYLAND_DISPLAY", saved_wayland_.c_str(), 1);
    }
}

void XvfbServer::kill() {
    if (pid_ > 0) {
        stop_process(pid_);
        // Marks the child as reaped, so a second call cannot signal a process that has since been
        // given the same pid.
        pid_ = -1;
    }
}

// A null name makes Xlib read DISPLAY, so an XvfbServer has to be running first for the connection
// to reach the private server.
std::expected<std::unique_ptr<XClient>, std::string> XClient::open() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::unexpected(std::string("the test's X connection could not be opened"));
    }
    XSetIOErrorExitHandler(display, keep_lost_connection, nullptr);
    return std::unique_ptr<XClient>(new XClient(display));
}

XClient::~XClient() {
    XCloseDisplay(display_);
}

void XClient::press(unsigned keycode) {
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XSync(display_, False);
}

void XClient::release(unsigned keycode) {
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    XSync(display_, False);
}

void XClient::grab_key(unsigned keycode, unsigned modifiers) {
    XGrabKey(display_, static_cast<int>(keycode), modifiers, DefaultRootWindow(display_), True,
             GrabModeAsync, GrabModeAsync);
    // If another client holds the same key and modifiers, the server's BadAccess error arrives by
    // the end of this call.
    XSync(display_, False);
}

// For {kCtrlLeft, kC} the order is Ctrl down, C down, C up, Ctrl up, so the modifier is held for
// the whole stroke.
void XClient::chord(const std::vector<unsigned>& keycodes) {
    for (unsigned keycode : keycodes) {
        press(keycode);
    }
    for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode) {
        release(*keycode);
    }
}

void XClient::activate_new_window(const char* window_class) {
    // The window is never mapped; it only has to exist so that its id and class can be read.
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    if (window_class != nullptr) {
        XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(window_class)};
        XSetClassHint(display_, window, &hint);
    }
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so a
    // 32-bit variable would be read past its end.
    const long value = static_cast<long>(window);
    XChangeProperty(display_, DefaultRootWindow(display_),
                    XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display_, False);
}

// Reads at most 1024 entries, as the property length is counted in 32-bit units. Without the
// property, count and format stay 0 and the result is 0.
unsigned long XClient::find_client_window(const std::string& title) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, DefaultRootWindow(display_),
                       XInternAtom(display_, "_NET_CLIENT_LIST", False), 0, 1024, False, XA_WINDOW,
                       &type, &format, &count, &after, &data);
    unsigned long found = 0;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && found == 0 && format == 32; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, windows[i], &name) && name != nullptr) {
            // The whole title must match. The first match ends the loop, but its name is still
            // freed.
            if (title == name)
                found = windows[i];
            XFree(name);
        }
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

bool XClient::viewable(unsigned long window) {
    XWindowAttributes attributes{};
    // A mapped window inside an unmapped parent is IsUnviewable and gives false.
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// The program that owns the window decides what to do with the message, so the window may still
// exist when this returns.
void XClient::request_close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

FocusedWindow::FocusedWindow(XClient& client) : client_(client) {
    ::Display* display = client.display();
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    window_ = window;
    // Selected before mapping, or the MapNotify awaited below could be missed and the loop would
    // block for good.
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    // Focusing a window that is not yet viewable is a BadMatch error, hence the wait for
    // MapNotify.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

FocusedWindow::~FocusedWindow() {
    XDestroyWindow(client_.display(), window_);
    XSync(client_.display(), False);
}

// Takes the full `wait` even when keys arrive early. Presses still queued from before the call are
// returned too, and a wait of zero returns nothing without looking.
std::vector<unsigned> FocusedWindow::presses(std::chrono::milliseconds wait) {
    ::Display* display = client_.display();
    std::vector<unsigned> keycodes;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        // Brings the events sent so far into Xlib's queue, which the non-blocking check below then
        // empties.
        XSync(display, False);
        XEvent event;
        while (XCheckWindowEvent(display, window_, KeyPressMask, &event)) {
            keycodes.push_back(event.xkey.keycode);
        }
        std::this_thread::sleep_for(5ms);
    }
    return keycodes;
}

void XvfbTest::SetUp() {
    auto server = XvfbServer::start(std::chrono::seconds(10), screen_);
    if (!server) {
        // Returns from SetUp with server_ still null; the test body is not run, and TearDown's
        // reset has nothing to do.
        GTEST_SKIP() << "No private X server for this test: " << server.error();
    }
    server_ = std::move(*server);
}

void XvfbTest::TearDown() {
    server_.reset();
}

ScreenPoint window_origin(const std::string& window) {
    const auto info = run_process({"xwininfo", "-id", window}).output;
    const auto field = [&](const std::string& name) {
        const auto found = info.find(name);
        // stoi skips the blanks after the label and stops at the line's end: "Absolute upper-left
        // X:  12" gives 12.
        return found == std::string::npos ? 0 : std::stoi(info.substr(found + name.size()));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
}

}  // namespace wim_dax::test
