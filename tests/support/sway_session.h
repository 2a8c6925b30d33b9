#pragma once

// A headless sway of the test's own, for tests of the Wayland routes. sway refuses to run as
// root, so a root test runs it as an unprivileged user (made once with useradd) in a runtime
// folder that user owns; the test itself, as root, still uses its socket. While the session
// lives WAYLAND_DISPLAY names that socket by its path, SWAYSOCK the IPC socket,
// XDG_SESSION_TYPE is "wayland" and DISPLAY is cleared (so no X11 route is taken).
//
// A virtual keyboard of the session stands for the user's keyboard: on a seat without any
// keyboard no window gets the keyboard focus. A session without it has a seat of no keyboard at
// all, as a machine driven by voice alone may have.
//
// With Xwayland, `x_display()` names its X display; DISPLAY stays cleared until a test sets it
// for its X11 clients.
//
// A session with `config` lines of its own (bindings, say) runs the programs those start as the
// test's user, as a user's compositor does: a root test runs sway in a user namespace that maps
// root to an ordinary id, and XDG_RUNTIME_DIR becomes the compositor's runtime folder.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input_synthesis/input_synthesis.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::test {

// The user that runs the compositor when the test runs as root.
inline constexpr const char* kSwayUser = "wimdax-sway";

struct SwayOptions {
    bool user_keyboard = true;
    bool xwayland = false;
    std::vector<std::string> config;  // lines added to the compositor's configuration
};

class SwaySession {
public:
    // Fails with the reason when sway is not installed, its user cannot be made, or it does
    // not come up in time.
    static std::expected<std::unique_ptr<SwaySession>, std::string> start(TempHome& home,
                                                                          SwayOptions options = {});
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::string& socket() const { return socket_; }
    // ":N" of a session with Xwayland, else empty.
    const std::string& x_display() const { return x_display_; }
    ProcessResult swaymsg(const std::vector<std::string>& arguments) const;
    // The app id of the window with the focus (an X11 window's class); empty when none has it.
    std::string focused_app_id() const;
    // Waits until the window of that app id has the focus.
    bool wait_for_focus(const std::string& app_id, std::chrono::milliseconds limit) const;
    // What sway and the programs its bindings started have printed.
    std::string output() const { return launcher_->output(); }
    // The user's keyboard; only of a session started with one.
    input_synthesis::InputSynthesis& keyboard() { return *keyboard_; }

private:
    SwaySession() = default;

    std::filesystem::path runtime_dir_;
    std::string socket_;
    std::string ipc_socket_;
    std::string x_display_;
    pid_t sway_pid_ = -1;
    std::unique_ptr<BackgroundProcess> launcher_;
    std::unique_ptr<input_synthesis::InputSynthesis> keyboard_;
};

// A test under a sway of its own, skipped with the reason when none can start.
class SwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto session = SwaySession::start(home_, sway_options_);
        if (!session)
            GTEST_SKIP() << session.error();
        sway_ = std::move(*session);
    }
    void TearDown() override { sway_.reset(); }

    TempHome home_;
    SwayOptions sway_options_;
    std::unique_ptr<SwaySession> sway_;
};

}  // namespace wim_dax::test
