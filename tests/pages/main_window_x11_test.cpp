// The main window and the recording overlay of the real program on a private X server: the
// command menu typed with XTest restyles the window, and dictations signalled to the program
// show the overlay page in each style, as screenshots of the windows show; the program's save
// dialog opens on the name a page suggests.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/desktop_session.h"
#include "app/settings_store_file.h"
#include "app/test_bridge/bridge_client.h"
#include "pages/second_client.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/microphone_playback.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Home asks for the day's numbers once the workspace stands.
constexpr std::string_view kWorkspaceShown =
    "Command get_dictation_stats from window 'main' answered";
// The overlay page's second start-up read: it is mounted and listens for the shell's events.
constexpr std::string_view kOverlayListens =
    "Command get_screen_context_diagnostics from window 'recording_overlay' answered";
// "go forward ten meters", 16 kHz 16-bit mono.
constexpr const char* kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

// The background and panel colours of the two themes, as ImageMagick names pixels.
const std::set<std::string> kLight = {"srgb(248,245,240)", "srgb(250,247,242)"};
const std::set<std::string> kOcean = {"srgb(238,245,251)", "srgb(243,248,253)"};

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The X window named `title`, once it exists.
std::string window_named(const std::string& title) {
    for (int tries = 0; tries < 100; ++tries) {
        const auto found = run_process({"xdotool", "search", "--name", "^" + title + "$"});
        if (found.exit_code == 0 && !found.output.empty()) {
            return first_line(found.output);
        }
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

bool screenshot(const std::string& window, const std::string& file) {
    return run_process({"import", "-window", window, file}).exit_code == 0;
}

std::string pixel(const std::string& file, int x, int y) {
    const auto format = "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]";
    return run_process({"convert", file, "-format", format, "info:"}).output;
}

using ColourTest = std::function<bool(const std::string&)>;

ColourTest one_of(const std::set<std::string>& colours) {
    return [colours](const std::string& colour) { return colours.contains(colour); };
}

// The colour near the window's top left corner once it passes `wanted` within `limit`, or the
// last one it showed.
std::string corner_colour(const std::string& window, const std::string& file,
                          const ColourTest& wanted, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string colour;
    do {
        colour = screenshot(window, file) ? pixel(file, 12, 12) : "no screenshot";
        if (wanted(colour)) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return colour;
}

// Whether the window shows something other than `before` (a screenshot) within `limit`.
bool window_changes(const std::string& window, const std::string& before,
                    std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::string after = before + ".after.png";
    do {
        if (screenshot(window, after) && read_file(after) != read_file(before)) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Waits within `limit` until two screenshots in a row into `file` are the same, as once an
// animation has ended.
void window_settles(const std::string& window, const std::string& file,
                    std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string last;
    while (std::chrono::steady_clock::now() < until && screenshot(window, file)) {
        std::string now = read_file(file);
        if (now == last) {
            return;
        }
        last = std::move(now);
        std::this_thread::sleep_for(100ms);
    }
}

// What a screenshot of the overlay holds: its size, the pixels of the page's near-white level
// bars, icons and text, and the colour at the centre.
struct OverlayShot {
    int width = 0;
    int height = 0;
    int bright = 0;
    std::string centre;
    std::string top;  // the middle of the top edge, clear of the bars
};

OverlayShot overlay_shot(const std::string& window, const std::string& file) {
    OverlayShot shot;
    if (!screenshot(window, file)) {
        return shot;
    }
    const auto measured =
        run_process({"convert", file, "-format", "%w %h %[fx:int(w/2)] %[fx:int(h/2)]\n", "info:"});
    int cx = 0;
    int cy = 0;
    std::istringstream(measured.output) >> shot.width >> shot.height >> cx >> cy;
    const auto bright =
        run_process({"convert", file, "-alpha", "off", "-colorspace", "Gray", "-threshold", "80%",
                     "-format", "%[fx:int(mean*w*h+0.5)]", "info:"});
    shot.bright = std::atoi(bright.output.c_str());
    shot.centre = pixel(file, cx, cy);
    shot.top = pixel(file, cx, 3);
    return shot;
}

struct Rgb {
    int r = -1;
    int g = -1;
    int b = -1;
};

Rgb rgb(const std::string& colour) {
    Rgb value;
    (void)std::sscanf(colour.c_str(), "srgb(%d,%d,%d)", &value.r, &value.g, &value.b);
    return value;
}

// The red of the minimal style's recording dot, with room for the breathing.
bool reddish(const std::string& colour) {
    const Rgb c = rgb(colour);
    return c.r > 90 && c.r > 2 * c.g && c.r > 2 * c.b;
}

// The compact pill's near-black grey, not a window left black.
bool dark(const std::string& colour) {
    const Rgb c = rgb(colour);
    return c.r > 8 && c.r < 60 && c.g > 8 && c.g < 60 && c.b > 8 && c.b < 60;
}

void overlay_test_settings(nlohmann::json& s) {
    s["onboarding_completed"] = true;
    s["app_theme"] = "light";
    offline_dictation(s);
    s["recording_overlay_style"] = "compact";
}

class MainWindowX11 : public XvfbTest {
protected:
    MainWindowX11() {
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home_.set_env("WIM_DAX_LOG", "info,bridge=debug,shell=debug,wim_dax::actions=debug");
        home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    std::expected<BridgeAddress, std::string> bridge() const {
        return bridge_address(
            nlohmann::json::parse(read_file(home_.root() / "bridge.json"), nullptr, false));
    }

    // A client of the test bridge that the program takes for the main window.
    void connect_as_main(std::unique_ptr<BridgeClient>& main) const {
        const auto address = bridge();
        ASSERT_TRUE(address) << address.error();
        main = std::make_unique<BridgeClient>(address->port, address->origin);
        ASSERT_TRUE(main->open());
        main->send({{"type", "hello"}, {"token", address->token}, {"label", "main"}});
        const auto ready = main->receive();
        ASSERT_TRUE(ready.message && (*ready.message)["type"] == "ready");
    }

    // The stored `app_theme` once it reads `wanted`, within 20 seconds; else the last read.
    std::string stored_theme(const std::string& wanted) const {
        std::string theme;
        for (int tries = 0; tries < 1000 && theme != wanted; ++tries) {
            const auto stored = nlohmann::json::parse(read_file(data_dir() / "settings_store.json"),
                                                      nullptr, false);
            if (stored.is_object() && stored.contains("settings")) {
                theme = stored["settings"].value("app_theme", "");
            }
            std::this_thread::sleep_for(20ms);
        }
        return theme;
    }

    TempHome home_;
};

TEST_F(MainWindowX11, CtrlKOceanAndReturnRestyleTheWindowAndStoreTheTheme) {
    write_settings_store(data_dir(), overlay_test_settings);
    BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", 90s)) << app.output();
    ASSERT_TRUE(app.wait_for_output(kWorkspaceShown, 60s)) << app.output();
    // WebKit's processes take every setting they are given.
    EXPECT_EQ(app.output().find("invalid option"), std::string::npos) << app.output();
    const auto window = window_named("Wim Dax");
    ASSERT_FALSE(window.empty()) << "no main window";
    const auto light = corner_colour(window, "main_window_x11_light.png", one_of(kLight), 20s);
    ASSERT_TRUE(kLight.contains(light)) << light;
    // Without a window manager the keys go to the window that holds the X input focus.
    ASSERT_EQ(run_process({"xdotool", "windowfocus", "--sync", window}).exit_code, 0);

    auto keys = XClient::open();
    ASSERT_TRUE(keys) << keys.error();
    namespace key = keycodes;
    // The menu's scrim dims the corner once it is open and its search field has the focus; a
    // press while the page still settles is not seen, so one more follows a long wait (long
    // enough that a press the page is merely slow to handle does not get a second that closes
    // the menu again).
    std::string dimmed;
    for (int presses = 0; presses < 2 && (dimmed.empty() || kLight.contains(dimmed)); ++presses) {
        (*keys)->chord({key::kCtrlLeft, key::kK});
        dimmed = corner_colour(
            window, "main_window_x11_menu.png",
            [](const std::string& colour) { return !kLight.contains(colour); }, 45s);
    }
    ASSERT_FALSE(kLight.contains(dimmed)) << "the command menu did not open";
    // The search field takes the focus a frame after the menu shows, so the letters wait until
    // the menu has settled. No click: one that lands while the panel still moves in hits the
    // backdrop, which closes the menu.
    window_settles(window, "main_window_x11_menu.png", 15s);
    for (const unsigned letter : {key::kO, key::kC, key::kE, key::kA, key::kN}) {
        (*keys)->chord({letter});
    }
    EXPECT_TRUE(window_changes(window, "main_window_x11_menu.png", 30s)) << "no filtered list";
    // The list shows every letter before Return picks its first row.
    window_settles(window, "main_window_x11_filtered.png", 15s);
    (*keys)->chord({key::kReturn});

    EXPECT_EQ(stored_theme("ocean"), "ocean");
    const auto ocean = corner_colour(window, "main_window_x11_ocean.png", one_of(kOcean), 20s);
    EXPECT_TRUE(kOcean.contains(ocean)) << ocean;

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// The main window at its own size, on a screen of a laptop's size.
class MainWindowOnALaptopX11 : public MainWindowX11 {
protected:
    MainWindowOnALaptopX11() { screen_ = "1600x1000x24"; }
};

// Without a compositor the X server keeps nothing of a covered window: what another window
// uncovers, the program must paint again, also while the user works in another application
// (this machine has no GPU, as many a virtual machine). The window manager makes the other
// application the active one.
TEST_F(MainWindowOnALaptopX11, WhatAnotherWindowUncoversIsPaintedAgain) {
    if (run_process({"sh", "-c", "command -v xterm"}).exit_code != 0)
        GTEST_SKIP() << "xterm is not installed";
    auto openbox = start_openbox(home_);
    ASSERT_TRUE(openbox) << openbox.error();
    write_settings_store(data_dir(), overlay_test_settings);
    BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", 90s)) << app.output();
    const auto window = window_named("Wim Dax");
    ASSERT_FALSE(window.empty()) << "no main window";
    ASSERT_TRUE(app.wait_for_output(kWorkspaceShown, 60s)) << app.output();
    // The light theme's corner, not GTK's own background, which shows until the page draws.
    const auto before = corner_colour(window, "main_window_x11_uncovered.png", one_of(kLight), 30s);
    ASSERT_TRUE(kLight.contains(before)) << before;

    // The user works in an xterm beside the window, and another one opens over its corner.
    const auto [x, y] = window_origin(window);
    BackgroundProcess work({"xterm", "-geometry", fmt::format("30x10+{}+{}", x + 600, y + 600),
                            "-title", "work", "-e", "sleep", "600"});
    const auto work_window = window_named("work");
    ASSERT_FALSE(work_window.empty()) << "no xterm to work in";
    {
        BackgroundProcess cover(
            {"xterm", "-bg", "black", "-geometry",
             fmt::format("60x20+{}+{}", std::max(0, x - 20), std::max(0, y - 40)), "-title",
             "cover", "-e", "sleep", "600"});
        const auto covered = corner_colour(
            window, "main_window_x11_covered.png",
            [](const std::string& colour) { return !kLight.contains(colour); }, 30s);
        ASSERT_FALSE(kLight.contains(covered)) << "the xterm never stood over the corner";
        ASSERT_EQ(run_process({"xdotool", "windowactivate", "--sync", work_window}).exit_code, 0);
        cover.send_signal(SIGTERM);
        (void)cover.wait(30s);
    }
    const auto after = corner_colour(window, "main_window_x11_uncovered.png", one_of(kLight), 30s);
    EXPECT_TRUE(kLight.contains(after)) << after << " where the xterm stood";

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

TEST_F(MainWindowX11, SignalledDictationsShowTheOverlayPageInEachStyle) {
    PulseDaemon pulse(home_);
    if (!pulse.ready()) {
        GTEST_SKIP() << pulse.failure();
    }
    write_settings_store(data_dir(), overlay_test_settings);
    BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output(kOverlayListens, 90s)) << app.output();
    const auto address = bridge();
    ASSERT_TRUE(address) << address.error();

    struct Style {
        const char* name;
        int width;
        int height;
        std::function<bool(const OverlayShot&)> drawn;
    };
    const Style styles[] = {
        // Nine bars of at least 2 x 1 bright pixels on the dark pill.
        {"compact", 80, 28, [](const OverlayShot& s) { return s.bright >= 18 && dark(s.top); }},
        // The microphone, the bars and the cancel cross.
        {"detailed", 234, 44, [](const OverlayShot& s) { return s.bright >= 40; }},
        // The recording dot alone.
        {"minimal", 18, 18, [](const OverlayShot& s) { return reddish(s.centre); }},
    };
    std::size_t dictations = 0;
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        const auto changed = call_as(*address, "main", "change_recording_overlay_style_setting",
                                     {{"style", style.name}});
        ASSERT_TRUE(changed) << changed.error();
        ASSERT_EQ((*changed)["status"], "ok") << changed->dump();

        app.send_signal(SIGUSR2);
        ++dictations;
        ASSERT_TRUE(app.wait_for_output("Recording started in", 30s, dictations)) << app.output();
        const auto window = window_named("Recording");
        ASSERT_FALSE(window.empty()) << "no overlay window";
        std::thread voice([] { (void)run_process(microphone_raw_playback(kGoForward)); });
        const std::string file = std::string("main_window_x11_overlay_") + style.name + ".png";
        OverlayShot shot;
        for (int tries = 0; tries < 40; ++tries) {
            shot = overlay_shot(window, file);
            const bool drawn = style.drawn(shot);
            if (shot.width == style.width && drawn) {
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        voice.join();
        EXPECT_EQ(shot.width, style.width) << window << "\n" << app.output();
        EXPECT_EQ(shot.height, style.height);
        EXPECT_TRUE(style.drawn(shot))
            << shot.bright << " bright pixels, " << shot.centre << " at the centre";

        app.send_signal(SIGUSR2);
        const auto saved = "Saved transcription to history (id=" + std::to_string(dictations) + ")";
        ASSERT_TRUE(app.wait_for_output(saved, 30s)) << app.output();
    }

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// The visible window of this size, within `limit`; empty when none appears.
std::string visible_window_of(int width, int height, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::string size =
        "WIDTH=" + std::to_string(width) + "\nHEIGHT=" + std::to_string(height);
    do {
        const auto found = run_process({"xdotool", "search", "--onlyvisible", "--name", "."});
        std::istringstream ids(found.output);
        for (std::string id; std::getline(ids, id);) {
            if (run_process({"xdotool", "getwindowgeometry", "--shell", id}).output.find(size) !=
                std::string::npos) {
                return id;
            }
        }
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

// A save dialog asked for as the File Transcription page asks for one (with a title added, by
// which the test finds it) opens on the name the page suggests: Return alone answers that name.
TEST_F(MainWindowX11, ASaveDialogOpensOnTheNameThePageSuggests) {
    write_settings_store(data_dir(), overlay_test_settings);
    BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", 90s)) << app.output();
    std::unique_ptr<BridgeClient> main;
    ASSERT_NO_FATAL_FAILURE(connect_as_main(main));
    const nlohmann::json options = {{"title", "Export subtitles"},
                                    {"defaultPath", "jfk.srt"},
                                    {"filters", {{{"name", "SRT"}, {"extensions", {"srt"}}}}}};
    main->send({{"type", "invoke"},
                {"id", 1},
                {"cmd", "plugin:dialog|save"},
                {"args", {{"options", options}}}});
    const auto dialog = window_named("Export subtitles");
    ASSERT_FALSE(dialog.empty()) << "no save dialog\n" << app.output();

    // The chooser takes its name in a moment; until then Return does nothing.
    nlohmann::json answer;
    for (int attempt = 0; attempt < 30 && answer.is_null(); ++attempt) {
        (void)run_process({"xdotool", "windowfocus", "--sync", dialog});
        (void)run_process({"xdotool", "key", "Return"});
        for (auto got = main->receive(1s); got.message; got = main->receive(1s)) {
            if ((*got.message)["type"] == "result") {
                answer = *got.message;
                break;
            }
        }
    }
    ASSERT_TRUE(answer.is_object()) << "the dialog never answered\n" << app.output();
    ASSERT_EQ(answer.value("status", ""), "ok") << answer.dump() << "\n" << app.output();
    EXPECT_EQ(fs::path(answer["data"].get<std::string>()).filename(), "jfk.srt") << answer.dump();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// The model hub opened from the main window: its own 1000 x 900 window with the hub page, and
// the main window hears that the hub is visible.
class ModelHubX11 : public MainWindowX11 {
protected:
    ModelHubX11() { screen_ = "1280x1024x24"; }  // room for the 1000 x 900 hub
};

TEST_F(ModelHubX11, ShowingTheHubMapsItsWindowAndTellsMain) {
    write_settings_store(data_dir(), overlay_test_settings);
    BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", 90s)) << app.output();
    std::unique_ptr<BridgeClient> main;
    ASSERT_NO_FATAL_FAILURE(connect_as_main(main));

    const auto address = bridge();
    ASSERT_TRUE(address) << address.error();
    const auto shown = call_as(*address, "main", "show_detail_view", {{"section", "model-hub"}});
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_EQ((*shown)["status"], "ok") << shown->dump();
    const auto hub = visible_window_of(1000, 900, 30s);
    ASSERT_FALSE(hub.empty()) << "no 1000 x 900 window\n" << app.output();

    bool visible = false;
    for (int messages = 0; messages < 50 && !visible; ++messages) {
        const auto got = main->receive(20s);
        if (!got.message) {
            break;
        }
        visible = (*got.message)["type"] == "event" &&
                  (*got.message)["event"] == "model-hub-visibility" &&
                  (*got.message)["payload"] == true;
    }
    EXPECT_TRUE(visible) << app.output();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::test
