#pragma once

// The desktop portal of fake_desktop_portal.c on the session bus that DBUS_SESSION_BUS_ADDRESS
// names, and the other side of its interfaces for the test: shortcut activations, another
// program's paste and copy, and the desktop ending its sessions. The including target defines
// WIM_DAX_FAKE_DESKTOP_PORTAL (see tests/support/CMakeLists.txt).

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace wim_dax::test {

class FakeDesktopPortal {
public:
    struct Options {
        bool deny = false;  // the user refuses the remote-desktop question
        // Of remote_desktop, clipboard, global_shortcuts.
        std::string offer = "remote_desktop,clipboard,global_shortcuts";
        // A PNG that Screenshot answers with (a copy beside it); no Screenshot without one.
        std::string screenshot;
    };

    static std::expected<std::unique_ptr<FakeDesktopPortal>, std::string> start(Options options) {
        std::vector<std::string> argv{WIM_DAX_FAKE_DESKTOP_PORTAL, "--offer", options.offer};
        if (options.deny)
            argv.emplace_back("--deny");
        if (!options.screenshot.empty())
            argv.insert(argv.end(), {"--screenshot", options.screenshot});
        std::unique_ptr<FakeDesktopPortal> portal(new FakeDesktopPortal(argv));
        if (!portal->process_.wait_for_output("ready\n", std::chrono::seconds(60)))
            return std::unexpected("The fake portal did not take its name: " +
                                   portal->process_.output());
        return portal;
    }
    static std::expected<std::unique_ptr<FakeDesktopPortal>, std::string> start() {
        return start(Options{});
    }

    // Every call it took, one line each, in order.
    std::string calls() const { return process_.output(); }
    bool wait_for(std::string_view line, std::chrono::milliseconds limit = std::chrono::seconds(10),
                  std::size_t times = 1) const {
        return process_.wait_for_output(line, limit, times);
    }
    std::size_t count(std::string_view text) const {
        const std::string all = calls();
        std::size_t n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }

    // The control methods; the result is gdbus's output or its error.
    ProcessResult activate(std::string_view id) const { return control("Activate", {id}); }
    ProcessResult deactivate(std::string_view id) const { return control("Deactivate", {id}); }
    // Another program pastes our clipboard as `mime_type`; gdbus prints ('TEXT',).
    ProcessResult paste(std::string_view mime_type) const { return control("Paste", {mime_type}); }
    ProcessResult copy(std::string_view mime_type, std::string_view text) const {
        return control("Copy", {mime_type, text});
    }
    ProcessResult close_sessions() const { return control("CloseSessions", {}); }
    // Another program asks for our clipboard as `mime_type` and never reads it.
    ProcessResult paste_unread(std::string_view mime_type) const {
        return control("PasteUnread", {mime_type});
    }
    // The clipboard's signals with arguments of another shape than the portal's.
    ProcessResult misshapen_signals() const { return control("Misshapen", {}); }

private:
    explicit FakeDesktopPortal(const std::vector<std::string>& argv) : process_(argv) {}

    ProcessResult control(std::string_view method, std::vector<std::string_view> arguments) const {
        std::vector<std::string> argv{"gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      "org.freedesktop.portal.Desktop",
                                      "--object-path",
                                      "/test/control",
                                      "--method",
                                      "test.FakePortal." + std::string(method)};
        for (const std::string_view argument : arguments)
            argv.emplace_back(argument);
        return run_process(argv);
    }

    BackgroundProcess process_;
};

// A session bus of the test's own with the fake portal on it, started by `start_portal`.
class PortalDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto bus = start_session_bus(home_);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
    }

    void start_portal(FakeDesktopPortal::Options options = {}) {
        auto portal = FakeDesktopPortal::start(std::move(options));
        ASSERT_TRUE(portal) << portal.error();
        portal_ = std::move(*portal);
    }

    TempHome home_;
    std::unique_ptr<BackgroundProcess> bus_;
    std::unique_ptr<FakeDesktopPortal> portal_;
};

}  // namespace wim_dax::test
