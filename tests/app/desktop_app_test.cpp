// The wim_dax binary on a desktop: a private X server, the real asset server and a real web
// view whose page calls a command through the bridge.
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// Each test starts the real binary against the X server of the base fixture and judges it by its
// output: it waits for the line that marks a stage, searches the text for what should or should
// not be there, and ends the program with SIGTERM. The environment set in the constructor
// therefore has to be complete before the process is launched.
class DesktopApp : public test::XvfbTest {
protected:
    DesktopApp() {
        // Points to a socket that does not exist, which keeps the program off the session bus of
        // the machine.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.set_env("WIM_DAX_LOG", "info,bridge=debug,shell=debug");
    }

    test::TempHome home_;
};

// The page's call went through the router, to its delivering thread.
constexpr std::string_view kAnswered =
    "Command get_app_settings from window 'main' answered ok (on command-bridge)";

TEST_F(DesktopApp, StartsWithTheMainWindowWhosePageReachesTheBridge) {
    // The real candidate ports; another program may hold the first, then the next one serves.
    home_.unset_env("WIM_DAX_ASSET_SERVER_PORTS");
    // Taken before the process is launched, so both durations include loading the program. The
    // second one also contains the first, since both count from here.
    const auto started = std::chrono::steady_clock::now();
    test::BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", test::kLogWait)) << app.output();
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(app.wait_for_output(kAnswered, 30s)) << app.output();
    const auto answered = std::chrono::steady_clock::now();
    const auto ms = [&](auto at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - started).count();
    };
    // Goes into the test report as a property, while the printed line below shows the same numbers
    // on the console.
    RecordProperty("start_to_shown_window_ms", std::to_string(ms(shown)));
    RecordProperty("start_to_bridge_answer_ms", std::to_string(ms(answered)));
    std::printf("start to shown window: %lld ms, to the page's bridge answer: %lld ms\n",
                static_cast<long long>(ms(shown)), static_cast<long long>(ms(answered)));

    const auto output = app.output();
    constexpr std::string_view kListening = "Asset server listening on 127.0.0.1:";
    const auto at = output.find(kListening);
    ASSERT_NE(at, std::string::npos);
    const std::string port = output.substr(at + kListening.size(), 5);
    EXPECT_TRUE(port == "47635" || port == "47641" || port == "47653" || port == "47667") << port;
    // A later port is acceptable only if the log also tells that the first one could not be bound.
    if (port != "47635") {
        EXPECT_NE(output.find("Asset server could not bind 127.0.0.1:47635"), std::string::npos);
    }
    // The grant has to name the port really in use; one made for the first candidate would shut
    // out a page served from a later one.
    EXPECT_NE(output.find("Granted loopback IPC capabilities for http://127.0.0.1:" + port),
              std::string::npos);
    EXPECT_EQ(output.find("Running headless"), std::string::npos);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

TEST_F(DesktopApp, HeadlessOnRequestEvenWithADisplay) {
    // A display is available here, so only the flag can account for the missing window.
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0);
    // Read after the exit, so that the shutdown messages are included and the absence of a line is
    // final.
    const auto output = app.output();
    EXPECT_NE(output.find("Running headless"), std::string::npos);
    EXPECT_EQ(output.find("Window 'main' is on screen"), std::string::npos);
    EXPECT_EQ(output.find("Main window not found"), std::string::npos)
        << "nothing looks for the window a headless start never makes";
    EXPECT_NE(output.find("Global shortcuts are off in a headless start"), std::string::npos);
    const auto first = output.find("Starting Wim Dax shutdown");
    ASSERT_NE(first, std::string::npos);
    // Searching again from one character past the first match finds a second occurrence if there
    // is one.
    EXPECT_EQ(output.find("Starting Wim Dax shutdown", first + 1), std::string::npos)
        << "the shutdown runs once";
}

}  // namespace
}  // namespace wim_dax::app
