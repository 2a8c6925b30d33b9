#pragma once

// What the GTK test programs share: one private X server (and, when asked, a session bus of
// its own) for the whole program, since GTK keeps its first display, and the real asset server
// on a port of its own for one test.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_event_loop.h"
#include "support/background_process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::gtk::testing_desktop {

inline constexpr const char* kPageToken = "0123456789abcdef";

class Desktop : public ::testing::Environment {
public:
    // Without a session bus GTK would start one that outlives the test.
    explicit Desktop(bool session_bus) : session_bus_(session_bus) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::BackgroundProcess> bus;
    std::unique_ptr<test::XvfbServer> server;
    std::string bus_address;
    std::string reason;  // why the desktop could not be had; empty when it runs

private:
    bool session_bus_;
};

// Registers the program's one desktop with GoogleTest, which owns it; later calls get the same.
Desktop& register_desktop(bool session_bus);

// Runs the loop until `body` calls its `done` or `limit` passes (a failure of the test).
void run_loop(GtkEventLoop& loop, const std::function<void(std::function<void()> done)>& body,
              std::chrono::seconds limit);

class ServedPages {
public:
    ServedPages();
    ~ServedPages();
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace wim_dax::gtk::testing_desktop
