#pragma once

// What the GTK tests share: one private X server (and, when asked, a session bus of its own)
// for the whole process, since GTK keeps its first display, and the real asset server on a port
// of its own for one test.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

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
    std::string reason;              // why the desktop could not be had; empty when it runs
    std::vector<std::string> files;  // the files whose tests use it

private:
    bool session_bus_;
};

// Registers the desktop that the tests of `caller`'s file use with GoogleTest, which owns it:
// one for each kind (with a session bus or without), shared by every file that asks for that
// kind. A desktop starts only in a process that runs a test of one of its files, and only one
// per process, so the program's other tests keep the session they were given.
Desktop& register_desktop(bool session_bus,
                          std::source_location caller = std::source_location::current());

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
