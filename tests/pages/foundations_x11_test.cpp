// The built main page in the program's own main window under a private X server: it reads the
// settings through the bridge, shows the light theme and turns dark when another client changes
// the theme, as screenshots of the window show.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "pages/second_client.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kRead =
    "Command get_app_settings from window 'main' answered ok (on command-bridge)";
constexpr const char* kLight = "srgb(248,245,240)";  // #f8f5f0
constexpr const char* kDark = "srgb(10,11,13)";      // #0a0b0d

// A screenshot of the window into `file` and the colour of its pixel near the top left corner,
// away from the centred spinner.
std::string window_colour(const std::string& window, const std::string& file) {
    if (run_process({"import", "-window", window, file}).exit_code != 0) {
        return "no screenshot";
    }
    const auto pixel = run_process({"convert", file, "-format", "%[pixel:p{12,12}]", "info:"});
    return pixel.output;
}

// The colour the window reaches within `limit`, or the last one it showed.
std::string colour_within(const std::string& window, const std::string& file,
                          const std::string& want, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string colour;
    do {
        colour = window_colour(window, file);
        if (colour == want) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return colour;
}

class FoundationsX11 : public XvfbTest {
protected:
    FoundationsX11() {
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.set_env("WIM_DAX_LOG", "info,bridge=debug,shell=debug");
        home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
    }

    TempHome home_;
};

TEST_F(FoundationsX11, TheMainWindowShowsTheLightThemeAndTurnsDarkOnAChange) {
    write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", foundations_settings);
    BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", test::kLogWait)) << app.output();
    ASSERT_TRUE(app.wait_for_output(kRead, 30s)) << app.output();
    const auto found = run_process({"xdotool", "search", "--name", "^Wim Dax$"});
    ASSERT_EQ(found.exit_code, 0) << found.output;
    const auto window = found.output.substr(0, found.output.find('\n'));

    EXPECT_EQ(colour_within(window, "foundations_x11_light.png", kLight, 10s), kLight);

    const auto address = bridge_address(
        nlohmann::json::parse(read_file(home_.root() / "bridge.json"), nullptr, false));
    ASSERT_TRUE(address) << address.error();
    const auto changed = call_as(*address, "main", "change_app_theme_setting", {{"theme", "dark"}});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ((*changed)["status"], "ok") << changed->dump();
    EXPECT_EQ(colour_within(window, "foundations_x11_dark.png", kDark, 3s), kDark);

    const auto arabic =
        call_as(*address, "main", "change_app_language_setting", {{"language", "ar"}});
    ASSERT_TRUE(arabic) << arabic.error();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(window_colour(window, "foundations_x11_arabic.png"), kDark);

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::test
