/*
 * Gives GTK tests a private desktop, a loop that cannot hang and a local page server. Test files
 * register during static initialization; GoogleTest then starts the desktop before the first test,
 * and tests read `reason` to see whether it failed. Each test passes its steps to run_loop, where
 * a watchdog thread ends the loop.
 */
#include "gtk_test_desktop.h"

#include <algorithm>
#include <chrono>

#include "manifest/app_manifest.h"
#include "platform/gtk/gtk_event_loop.h"
#include "support/leak_suppressions.h"
#include "support/placeholder_pages.h"
#include "ui/asset_server.h"

namespace wim_dax::gtk::testing_desktop {

using namespace std::chrono_literals;

namespace {

// GTK, fontconfig and WebKit keep caches for the life of the process that the leak check at
// its end would report; our own code is still checked.
constexpr const char* kDesktopLeaks =
    "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\n"
    "leak:libjavascriptcoregtk-4.1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n"
    "leak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libpango\nleak:libharfbuzz.so\n"
    "leak:libEGL\nleak:libGL\nleak:libsoup-3.0.so\nleak:libcairo.so\n"
    "leak:libdbusmenu\nleak:libayatana\n";

// Whether the process runs a test of one of `files`.
bool runs_a_test_of(const std::vector<std::string>& files) {
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int suite = 0; suite < unit.total_test_suite_count(); ++suite) {
        const auto& tests = *unit.GetTestSuite(suite);
        for (int test = 0; test < tests.total_test_count(); ++test) {
            const auto& info = *tests.GetTestInfo(test);
            // should_run already reflects the test filter. The paths are compared as text, so both
            // must be spelled the way the compiler was given them.
            if (info.should_run() && std::ranges::find(files, info.file()) != files.end()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void Desktop::SetUp() {
    if (!runs_a_test_of(files)) {
        return;
    }
    // GTK keeps the display it opened first: a second desktop in one process would not be used.
    static bool one_started = false;
    // Shared by both Desktop objects, so the first one with tests to run wins and the tests of the
    // other are skipped.
    if (one_started) {
        reason = "another desktop holds this process's display: run this test on its own";
        return;
    }
    one_started = true;
    home = std::make_unique<test::TempHome>();
    if (session_bus_) {
        home->set_env("NO_AT_BRIDGE", "1");
        bus = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
            "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
        // Waits for the end of the line, since the output could otherwise be read with only half
        // an address in it.
        if (!bus->wait_for_output("\n", 10s)) {
            reason = "dbus-daemon did not start: " + bus->output();
            return;
        }
        const std::string out = bus->output();
        bus_address = out.substr(0, out.find('\n'));
        home->set_env("DBUS_SESSION_BUS_ADDRESS", bus_address);
    } else {
        // An address that leads nowhere keeps GTK off the session bus of whoever runs the tests.
        home->set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    auto started = test::XvfbServer::start();
    if (!started) {
        reason = started.error();
        return;
    }
    server = std::move(*started);
    // Comes last, because GTK reads the environment set above when it starts.
    if (!open_display()) {
        reason = "GTK could not open the display " + server->display();
    }
}

// Takes things down in the reverse order of SetUp; what was never started is null, and resetting
// it does nothing.
void Desktop::TearDown() {
    server.reset();
    bus.reset();
    home.reset();
}

Desktop& register_desktop(bool session_bus, std::source_location caller) {
    // Made on the first call, whichever file's static initialization gets there first. GoogleTest
    // owns and deletes both objects.
    static Desktop* const desktops[2] = {
        static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop(false))),
        static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop(true)))};
    Desktop& desktop = *desktops[session_bus ? 1 : 0];
    desktop.files.emplace_back(caller.file_name());
    test::suppress_leaks(kDesktopLeaks, caller);
    return desktop;
}

void run_loop(GtkEventLoop& loop, const std::function<void(std::function<void()> done)>& body,
              std::chrono::seconds limit) {
    // Shared, because callbacks may still hold `done` after this function has returned.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread watchdog([&loop, finished, limit] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!*finished && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Reached on success and on timeout alike: `done` only sets the flag, and the watchdog
        // notices it within about 20 ms.
        loop.request_exit(0);
    });
    auto result = loop.run(
        [&]() -> std::expected<void, std::string> {
            body([finished] { *finished = true; });
            return {};
        },
        [](shell::RunEvent&) {});
    // The watchdog uses `loop` by reference, so it must end before this function returns.
    watchdog.join();
    EXPECT_TRUE(*finished) << "the loop ran out of time";
    EXPECT_TRUE(result);
}

ServedPages::ServedPages() {
    // Port 0 lets the system choose a free port; the real one is in `bound`.
    auto bound = ui::bind_loopback_listener(0);
    EXPECT_TRUE(bound);
    port_ = bound->port;
    thread_ =
        std::thread([this, socket = std::make_shared<posix::UniqueFd>(std::move(bound->socket))] {
            ui::serve_asset_request(std::move(*socket), port_,
                                    {.resolver = {std::string(manifest::content_security_policy()),
                                                  {},
                                                  &ui::placeholder_asset_table()},
                                     .page_token = kPageToken,
                                     .stop = &stop_});
        });
}

ServedPages::~ServedPages() {
    // Must come before join, which would otherwise wait for a server that was never told to stop.
    stop_ = true;
    thread_.join();
}

}  // namespace wim_dax::gtk::testing_desktop
