/*
 * Starts a compositor in a runtime folder of its own and publishes it through the environment of
 * the given TempHome. start() stores each part in the session as it comes up, so an error return
 * leaves the cleanup to the destructor. The variables change only once the socket exists, and they
 * are put back by the TempHome, not by the session.
 */
#include "support/weston_session.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/process.h"

namespace wim_dax::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::expected<std::unique_ptr<WestonSession>, std::string> WestonSession::start(
    TempHome& home, const WestonOptions& options) {
    if (run_process({"sh", "-c", "command -v weston"}).exit_code != 0)
        return std::unexpected(std::string("weston is not installed (Debian's weston package)"));
    auto session = std::unique_ptr<WestonSession>(new WestonSession());
    char pattern[] = "/tmp/wim-dax-weston-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return std::unexpected(std::string("no runtime folder for weston"));
    session->runtime_dir_ = pattern;
    fs::permissions(session->runtime_dir_, fs::perms::owner_all);
    // Both display variables are dropped so that weston does not attach to a display around the
    // test. env reads its -u options first, then assignments, then the program, so the DISPLAY
    // added for a seat has to be pushed before "weston".
    std::vector<std::string> command{"env", "-u", "WAYLAND_DISPLAY", "-u", "DISPLAY"};
    if (options.seat) {
        auto x_server = XvfbServer::start();
        if (!x_server)
            return std::unexpected("no X server for weston's seat: " + x_server.error());
        session->x_server_ = std::move(*x_server);
        command.push_back("DISPLAY=" + session->x_server_->display());
    }
    command.insert(command.end(),
                   {"XDG_RUNTIME_DIR=" + session->runtime_dir_.string(), "weston",
                    options.seat ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
                    "--socket=wayland-1", "--idle-time=0",
                    // Pixman draws the output, and the debug protocols offer its screenshooter.
                    "--use-pixman", "--debug"});
    if (options.width > 0)
        command.push_back("--width=" + std::to_string(options.width));
    if (options.height > 0)
        command.push_back("--height=" + std::to_string(options.height));
    session->weston_ = std::make_unique<BackgroundProcess>(command);
    const fs::path socket = session->runtime_dir_ / "wayland-1";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The socket file is the sign that weston is up. A wait of 0 ms only polls: any exit status,
    // even 0, means weston ended early, and the loop fails without using up the 60 seconds.
    while (!fs::exists(socket)) {
        if (std::chrono::steady_clock::now() > deadline || session->weston_->wait(0ms))
            return std::unexpected("weston did not start: " + session->weston_->output());
        std::this_thread::sleep_for(50ms);
    }
    // Wayland clients use an absolute path as it is, so the home's XDG_RUNTIME_DIR need not be the
    // folder that weston runs in.
    home.set_env("WAYLAND_DISPLAY", socket.string());
    home.set_env("XDG_SESSION_TYPE", "wayland");
    // As Debian's weston session: no desktop name, so the program must know weston itself.
    home.unset_env("XDG_CURRENT_DESKTOP");
    home.unset_env("DISPLAY");
    home.unset_env("SWAYSOCK");
    return session;
}

WestonSession::~WestonSession() {
    // weston goes first because with a seat it is a client of the X server, and its folder goes
    // last. After a failed start some pointers may still be null, and resetting those does
    // nothing.
    weston_.reset();
    x_server_.reset();
    std::error_code error;
    fs::remove_all(runtime_dir_, error);
}

}  // namespace wim_dax::test
