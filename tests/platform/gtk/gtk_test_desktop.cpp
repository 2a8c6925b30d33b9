#include "gtk_test_desktop.h"

#include <chrono>

#include "manifest/app_manifest.h"
#include "platform/gtk/gtk_event_loop.h"
#include "support/placeholder_pages.h"
#include "ui/asset_server.h"

// GTK, fontconfig and WebKit keep caches for the life of the process that the leak check at
// its end would report; our own code is still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libpango\nleak:libharfbuzz.so\n"
           "leak:libEGL\nleak:libGL\nleak:libsoup-3.0.so\nleak:libcairo.so\n"
           "leak:libdbusmenu\nleak:libayatana\n";
}

namespace wim_dax::gtk::testing_desktop {

using namespace std::chrono_literals;

void Desktop::SetUp() {
    home = std::make_unique<test::TempHome>();
    if (session_bus_) {
        home->set_env("NO_AT_BRIDGE", "1");
        bus = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
            "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!bus->wait_for_output("\n", 10s)) {
            reason = "dbus-daemon did not start: " + bus->output();
            return;
        }
        const std::string out = bus->output();
        bus_address = out.substr(0, out.find('\n'));
        home->set_env("DBUS_SESSION_BUS_ADDRESS", bus_address);
    } else {
        home->set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    auto started = test::XvfbServer::start();
    if (!started) {
        reason = started.error();
        return;
    }
    server = std::move(*started);
    if (!open_display()) {
        reason = "GTK could not open the display " + server->display();
    }
}

void Desktop::TearDown() {
    server.reset();
    bus.reset();
    home.reset();
}

Desktop& register_desktop(bool session_bus) {
    // One per program, however many of its files ask: GTK keeps the first display.
    static Desktop* const desktop = [session_bus] {
        auto* made = new Desktop(session_bus);
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    return *desktop;
}

void run_loop(GtkEventLoop& loop, const std::function<void(std::function<void()> done)>& body,
              std::chrono::seconds limit) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread watchdog([&loop, finished, limit] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!*finished && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        loop.request_exit(0);
    });
    auto result = loop.run(
        [&]() -> std::expected<void, std::string> {
            body([finished] { *finished = true; });
            return {};
        },
        [](shell::RunEvent&) {});
    watchdog.join();
    EXPECT_TRUE(*finished) << "the loop ran out of time";
    EXPECT_TRUE(result);
}

ServedPages::ServedPages() {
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
    stop_ = true;
    thread_.join();
}

}  // namespace wim_dax::gtk::testing_desktop
