#pragma once

// A headless weston of the test's own: a Wayland compositor with none of the wlroots protocols,
// no Xwayland and no portal, where no program reaches another's keys or clipboard. Its headless
// back end has no seat; with `seat`, weston runs on its X11 back end in a private Xvfb instead,
// which gives it the seat, keyboard and pointer of a person's weston. While the
// session lives WAYLAND_DISPLAY names its socket by path, XDG_SESSION_TYPE is "wayland",
// XDG_CURRENT_DESKTOP and DISPLAY are cleared (no desktop name, as weston's own session file
// gives, and no X11 route). Its output is
// drawn, so weston-screenshooter reads what it shows.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::test {

// The output's size in pixels; 0 keeps weston's own (1024 by 640).
struct WestonOptions {
    int width = 0;
    int height = 0;
    bool seat = false;
};

class WestonSession {
public:
    // Fails with the reason when weston is not installed or does not come up in time.
    static std::expected<std::unique_ptr<WestonSession>, std::string> start(
        TempHome& home, const WestonOptions& options = {});
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

private:
    WestonSession() = default;

    std::filesystem::path runtime_dir_;
    std::unique_ptr<XvfbServer> x_server_;  // under weston's X11 back end
    std::unique_ptr<BackgroundProcess> weston_;
};

// A test under a weston of its own, skipped with the reason when none can start.
class WestonTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto session = WestonSession::start(home_, weston_options_);
        if (!session)
            GTEST_SKIP() << session.error();
        weston_ = std::move(*session);
    }
    void TearDown() override { weston_.reset(); }

    TempHome home_;
    WestonOptions weston_options_;
    std::unique_ptr<WestonSession> weston_;
};

}  // namespace wim_dax::test
