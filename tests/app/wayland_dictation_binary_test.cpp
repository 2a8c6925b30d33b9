// Dictations of the running program on a headless sway: the words reach a native Wayland GTK
// entry by paste (Control+V through the program's virtual keyboard, the text on the data-control
// clipboard) and by typing, the user's clipboard is back afterwards, the history and the write
// rules know the entry by its app id, and the history keeps the snapshot of the entry's field.

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "notice_card.h"
#include "platform/sqlite/sqlite.h"
#include "screen_line_context.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/free_ports.h"
#include "support/gtk_entry_window.h"
#include "support/leak_suppressions.h"
#include "support/speech_fixture.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] const bool kNoticeCardLeaksSuppressed =
    test::suppress_leaks(test::kNoticeCardLeaks);

constexpr const char* kEntryAppId = "gtk_entry_window";

class WaylandDictation : public test::WaylandDictationDesktop<test::SwayTest> {
protected:
    // The entry runs under a session bus of its own, which would outlive a killed parent.
    void TearDown() override {
        if (window_)
            (void)window_->close();
        user_clipboard_.reset();
        WaylandDictationDesktop::TearDown();
    }

    // The user copied `text` before: wl-copy holds the clipboard until another client takes it.
    void copy_before(const std::string& text) {
        user_clipboard_ = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{"wl-copy", "--foreground", text});
        for (int attempt = 0; attempt < 100 && clipboard_text() != text; ++attempt)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(clipboard_text(), text);
    }

    static std::string clipboard_text() { return test::run_process_split({"wl-paste", "-n"}).out; }

    // Starts the program hidden with pocketsphinx and `change`.
    void start_program(const std::function<void(nlohmann::json&)>& change = {}) {
        test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
            test::hidden_pocketsphinx_dictation(s);
            if (change)
                change(s);
        });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    }

    // Starts the program, then opens the focused entry. `before_entry` runs once the program
    // has started.
    void start(const std::function<void(nlohmann::json&)>& change = {},
               test::EntryBus entry_bus = test::EntryBus::OwnSession,
               const std::function<void()>& before_entry = {}) {
        ASSERT_NO_FATAL_FAILURE(start_program(change));
        if (before_entry) {
            ASSERT_NO_FATAL_FAILURE(before_entry());
        }
        // The entry is an X11 client where the session has Xwayland.
        if (!sway_->x_display().empty())
            home_.set_env("GDK_BACKEND", "x11");
        window_ = std::make_unique<test::GtkEntryWindow>("", entry_bus);
        ASSERT_TRUE(window_->ready()) << window_->output();
        ASSERT_TRUE(sway_->wait_for_focus(entry_app_id_, 10s)) << sway_->focused_app_id();
    }

    // A dictation by signal, until it is saved and the entry had time to read the paste.
    void dictate() {
        ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));
        std::this_thread::sleep_for(500ms);
    }

    // The history entry names the entry and keeps the words it shows as the field's snapshot.
    void expect_the_entry_and_its_snapshot() {
        EXPECT_EQ(history_app_id(), kEntryAppId);
        const auto snapshot = test::final_field_snapshot(data_dir() / "history.db");
        ASSERT_TRUE(snapshot) << app_->output();
        EXPECT_EQ(snapshot->status, "captured") << app_->output();
        EXPECT_EQ(snapshot->text, test::kGoForwardText) << app_->output();
    }

    std::unique_ptr<test::BackgroundProcess> user_clipboard_;
    std::unique_ptr<test::GtkEntryWindow> window_;
    std::string entry_app_id_ = kEntryAppId;
};

TEST_F(WaylandDictation, APasteReachesTheNativeEntryAndTheUsersClipboardIsBack) {
    ASSERT_NO_FATAL_FAILURE(copy_before("copied before"));
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(
        app_->wait_for_output("Desktop session: wayland on sway (wlroots); clipboard "
                              "wlr-data-control, keys virtual-keyboard, shortcuts "
                              "desktop-shortcuts, front app wlr-foreign-toplevel",
                              1s))
        << app_->output();
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(window_->saw_key("ctrl+v", 5s)) << window_->output();
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
    EXPECT_EQ(clipboard_text(), "copied before");
    EXPECT_EQ(history_app_id(), kEntryAppId);
}

// The entry's accessibility on the program's session bus: the compositor names the window in
// front by its app id alone, and the field snapshot reads the active window's focused field.
TEST_F(WaylandDictation, TheHistoryNamesTheEntryByItsAppIdAndKeepsItsFieldSnapshot) {
    ASSERT_NO_FATAL_FAILURE(start({}, test::EntryBus::Current));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expect_the_entry_and_its_snapshot());
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
}

// The main window, shown once its page has loaded, keeps the focus its page had after the entry
// opened and became the active window: the snapshot is the entry's text, not the page's.
TEST_F(WaylandDictation, TheFieldSnapshotIsTheActiveEntrysNotTheShownMainWindowsPage) {
    ASSERT_NO_FATAL_FAILURE(start(
        [](nlohmann::json& s) { s["start_hidden"] = false; }, test::EntryBus::Current,
        [&] {
            ASSERT_TRUE(test::eventually([&] { return !sway_->focused_app_id().empty(); }, 60s))
                << app_->output();
        }));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expect_the_entry_and_its_snapshot());
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The output's pixels as 0xRRGGBB, row by row, as grim reads them from the compositor; only
// those of `area` ("x,y widthxheight") when one is given.
std::vector<std::uint32_t> screenshot(const std::string& area = {}) {
    std::vector<std::string> grim{"grim", "-t", "ppm", "-"};
    if (!area.empty())
        grim.insert(grim.begin() + 1, {"-g", area});
    const auto shot = test::run_process_split(grim);
    std::istringstream in(shot.out);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    std::vector<std::uint32_t> pixels;
    if (magic != "P6" || maximum != 255)
        return pixels;
    for (int i = 0; i < width * height && in; ++i) {
        unsigned char rgb[3] = {};
        in.read(reinterpret_cast<char*>(rgb), 3);
        pixels.push_back(std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]);
    }
    return pixels;
}

// Pixels whose every channel is at most (dark) or at least (light) `level`.
std::size_t count_pixels(const std::vector<std::uint32_t>& pixels, bool dark, unsigned level) {
    return std::ranges::count_if(pixels, [&](std::uint32_t p) {
        const unsigned channels[] = {p >> 16 & 255, p >> 8 & 255, p & 255};
        return std::ranges::all_of(channels,
                                   [&](unsigned c) { return dark ? c <= level : c >= level; });
    });
}

// The overlay is a layer surface above every window; while it records, its dark pill (80 by 28
// pixels) and the meter's nine light bars are on the screen.
TEST_F(WaylandDictation, TheOverlayIsOnTheScreenWhileItRecords) {
    if (test::run_process({"sh", "-c", "command -v grim"}).exit_code != 0)
        GTEST_SKIP() << "grim is not installed";
    ASSERT_NO_FATAL_FAILURE(start_program());
    const auto before = screenshot();
    ASSERT_FALSE(before.empty()) << "grim read no screen";
    ASSERT_EQ(count_pixels(before, true, 0x30) + count_pixels(before, false, 0xd0), 0u)
        << "the empty output is grey";
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait)) << app_->output();
    std::size_t dark = 0;
    std::size_t light = 0;
    EXPECT_TRUE(test::eventually(
        [&] {
            const auto shot = screenshot();
            dark = count_pixels(shot, true, 0x30);
            light = count_pixels(shot, false, 0xd0);
            return dark > 80 * 28 / 2 && light >= 9;
        },
        10s))
        << "dark pixels " << dark << ", light pixels " << light << "\n"
        << app_->output();
    app_->send_signal(SIGUSR2);
}

// A notice on sway shows its whole sentence: the card holds the sentence's measured width on
// its lines, inside the card's padding, where the pill it replaces had 80 points.
class NoticeFitsOnSway : public WaylandDictation {};

TEST_F(NoticeFitsOnSway, EachNoticeHoldsItsWholeSentence) {
    if (test::run_process({"sh", "-c", "command -v grim"}).exit_code != 0)
        GTEST_SKIP() << "grim is not installed";
    ASSERT_NO_FATAL_FAILURE(start_program());
    const struct {
        int signal;
        std::string sentence;
    } notices[] = {
        {SIGUSR1,
         "Refinement is off. Turn on Post Processing in Settings \u2192 AI Setup to use this "
         "shortcut."},
        {SIGUSR2, "No speech was recognized."},
    };
    constexpr int kScreenWidth = 1280;
    for (const auto& notice : notices) {
        SCOPED_TRACE(notice.sentence);
        const std::size_t shown_before = count_of(app_->output(), notice.sentence);
        app_->send_signal(notice.signal);
        if (notice.signal == SIGUSR2) {
            ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait))
                << app_->output();
            app_->send_signal(SIGUSR2);
        }
        ASSERT_TRUE(app_->wait_for_output(notice.sentence, 30s, shown_before + 1))
            << app_->output();
        const double width = test::sentence_width(notice.sentence);
        test::DarkBox box;
        EXPECT_TRUE(test::eventually(
            [&] {
                box = test::dark_box(screenshot(), kScreenWidth);
                return test::card_holds(box, width);
            },
            30s))
            << "a card of " << box.width << " by " << box.height << " for a sentence " << width
            << " wide\n"
            << app_->output();
        // The card goes before the next notice comes.
        ASSERT_TRUE(test::eventually(
            [&] { return test::dark_box(screenshot(), kScreenWidth).width == 0; }, 30s));
    }
}

// The value of `property` in gdbus's print of a string property ('Name': <'value'>).
std::string printed_property(const std::string& printed, const std::string& property) {
    const std::string key = "'" + property + "': <'";
    const auto at = printed.find(key);
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size();
    return printed.substr(start, printed.find("'>", start) - start);
}

// swaybar finds an item's icon by its name, in the item's own icon theme path; an absolute file
// path as the name is a missing icon there. The host here reads the item as swaybar does.
class TrayIconOnSwaybarHosts : public WaylandDictation {};

TEST_F(TrayIconOnSwaybarHosts, TheItemNamesAnIconItsThemePathHolds) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(tray_host_->item_registered(60s)) << app_->output();
    const auto [sender, path] = tray_host_->first_item();
    ASSERT_FALSE(path.empty());
    const auto read = test::run_process_split(
        {"gdbus", "call", "--session", "--dest", sender, "--object-path", path, "--method",
         "org.freedesktop.DBus.Properties.GetAll", "org.kde.StatusNotifierItem"});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    const std::string theme_path = printed_property(read.out, "IconThemePath");
    const std::string name = printed_property(read.out, "IconName");
    EXPECT_FALSE(theme_path.empty()) << read.out;
    EXPECT_FALSE(name.empty()) << read.out;
    EXPECT_EQ(name.find('/'), std::string::npos) << "a name, not a path: " << name;
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::path(theme_path) / (name + ".png")))
        << read.out;
}

// A sway user's bar: swaybar, given the bar's configuration by sway, is the tray's watcher and
// host on the session bus and draws the program's icon, white on the bar's black, at its right
// end, where nothing was drawn before the program came.
class TrayIconOnSwaybar : public WaylandDictation {
protected:
    void SetUp() override {
        // sway would start its bar as the compositor's user; the test starts it on its own bus.
        sway_options_.config = {"bar {", "  id bar-0", "  position top", "  swaybar_command true",
                                "}"};
        WaylandDictation::SetUp();
        if (IsSkipped())
            return;
        tray_host_.reset();
    }

    // Light pixels in the right end of the bar's strip.
    static std::size_t light_tray_pixels() {
        return count_pixels(screenshot("1080,0 200x24"), false, 0xd0);
    }
};

TEST_F(TrayIconOnSwaybar, TheBarDrawsTheProgramsIcon) {
    for (const char* program : {"grim", "swaybar"}) {
        if (test::run_process({"sh", "-c", std::string("command -v ") + program}).exit_code != 0)
            GTEST_SKIP() << program << " is not installed";
    }
    test::BackgroundProcess bar({"swaybar", "-d", "-b", "bar-0"});
    ASSERT_TRUE(bar.wait_for_output("Registered org.kde.StatusNotifierWatcher", test::kLogWait))
        << bar.output();
    // The bar is drawn once its workspace button, light text on blue, is.
    ASSERT_TRUE(test::eventually(
        [] { return count_pixels(screenshot("0,0 24x24"), false, 0xd0) > 0; }, 10s))
        << bar.output();
    EXPECT_EQ(light_tray_pixels(), 0u) << "the tray is empty before the program";
    ASSERT_NO_FATAL_FAILURE(start_program());
    std::size_t light = 0;
    EXPECT_TRUE(test::eventually(
        [&] {
            light = light_tray_pixels();
            return light >= 40;
        },
        10s))
        << "light pixels in the tray: " << light << "\n"
        << bar.output() << app_->output();
    (void)test::run_process({"grim", "-g", "0,0 1280x24", "swaybar-tray.png"});
}

// The screen of sway, read through its screen copy: a known line shown as the output's
// background reaches a dictation's screen context, and the diagnostics route names the route.
class WaylandScreenContext : public WaylandDictation {};

TEST_F(WaylandScreenContext, ADictationRecordsTheLineOnTheCompositorsScreen) {
    for (const char* program : {"grim", "swaybg", "convert", "tesseract"}) {
        if (test::run_process({"sh", "-c", std::string("command -v ") + program}).exit_code != 0)
            GTEST_SKIP() << program << " is not installed";
    }
    const auto png = home_.root() / "line.png";
    ASSERT_NO_FATAL_FAILURE(test::write_screen_line(png));
    test::BackgroundProcess background({"swaybg", "-o", "*", "-i", png.string(), "-m", "stretch"});
    ASSERT_TRUE(
        test::eventually([] { return count_pixels(screenshot(), false, 0xf0) > 500000; }, 10s))
        << "the line is on the screen";
    const auto unlocked = test::unlock_keyring();
    ASSERT_TRUE(unlocked) << unlocked.error();
    const test::ScreenLineApi api;
    ASSERT_NO_FATAL_FAILURE(start_program([&](nlohmann::json& s) { api.settings(s); }));
    ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));
    ASSERT_NO_FATAL_FAILURE(
        api.expect_read(data_dir() / "history.db", "wlr-screencopy (grim)", app_->output()));
    background.send_signal(SIGTERM);
}

// Without grim, sway's screen cannot be read: the start says that installing grim mends it.
TEST_F(WaylandScreenContext, WithoutGrimTheStartSaysToInstallIt) {
    const auto bin = home_.root() / "bin-without-grim";
    std::filesystem::create_directories(bin);
    for (const auto& entry : std::filesystem::directory_iterator("/usr/bin")) {
        if (entry.path().filename() != "grim")
            std::filesystem::create_symlink(entry.path(), bin / entry.path().filename());
    }
    home_.set_env("PATH", bin.string() + ":/usr/sbin:/sbin");
    ASSERT_NO_FATAL_FAILURE(start_program());
    EXPECT_TRUE(app_->wait_for_output(
        "Screen context capture failed: Screen Context reads this desktop's screen with grim, "
        "which is not installed: install grim (for example with \"sudo apt install grim\") and "
        "Screen Context can read it.",
        60s))
        << app_->output();
}

// The log of a start and a dictation names the routes in use and no error of one it does not use.
TEST_F(WaylandDictation, TheLogSaysWhatCarriesTheKeysAndShortcuts) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dictate());
    const std::string output = app_->output();
    const struct {
        const char* line;
        bool present;
    } cases[] = {
        {"clipboard wlr-data-control, keys virtual-keyboard, shortcuts desktop-shortcuts", true},
        {"Wayland session without the desktop portal (", true},
        {"keys cannot reach other applications", false},
        {"Couldn't register shortcut", false},
        {"Failed to register cancel shortcut", false},
        {"[ERROR]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output.find(c.line) != std::string::npos, c.present) << c.line << "\n" << output;
}

// A start after onboarding, with the main window's page asking for the shortcuts, and two
// dictations: no error that is none, no other system's names, and no line of the correction
// tracker's key listener per dictation.
TEST_F(WaylandDictation, AStartAfterOnboardingLogsNoFalseErrorAndNoOtherSystemsNames) {
    ASSERT_NO_FATAL_FAILURE(start(
        [](nlohmann::json& s) {
            s["start_hidden"] = false;
            s["onboarding_completed"] = true;
        },
        test::EntryBus::OwnSession,
        [&] {
            ASSERT_TRUE(test::eventually([&] { return !sway_->focused_app_id().empty(); }, 60s))
                << app_->output();
        }));
    ASSERT_TRUE(app_->wait_for_output("No binding is registered in the app: ", 60s))
        << app_->output();
    ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", test::kLogWait))
        << app_->output();
    ASSERT_NO_FATAL_FAILURE(dictate());
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", 20s, 2)) << app_->output();
    ASSERT_EQ(test::play_go_forward().exit_code, 0);
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=2)", 60s))
        << app_->output();
    const std::string output = app_->output();
    for (const char* absent : {"[ERROR]", "Screen Recording", "AXSelected", "AXValue", "AXError",
                               "Opt+", "+Opt", "Cmd+", "+Cmd", "recent input tracker"})
        EXPECT_EQ(output.find(absent), std::string::npos) << absent << "\n" << output;
    EXPECT_EQ(count_of(output, "This desktop lets no application read key presses"), 1u) << output;
}

// No keyboard on the seat but the program's own: it joins the seat at start, so the entry has
// bound its keyboard and holds the focus when the first paste comes.
class WaylandDictationWithoutKeyboard : public WaylandDictation {
protected:
    void SetUp() override {
        sway_options_.user_keyboard = false;
        WaylandDictation::SetUp();
    }
};

TEST_F(WaylandDictationWithoutKeyboard, TheFirstPasteReachesTheEntry) {
    ASSERT_NO_FATAL_FAILURE(copy_before("copied before"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
    EXPECT_EQ(clipboard_text(), "copied before");
}

// A write rule that types into the application of `app_id`.
void type_into(nlohmann::json& s, const std::string& app_id) {
    s["write_rules_enabled"] = true;
    s["write_rules"] = nlohmann::json::array({{
        {"id", "entry"},
        {"name", "Type into the entry"},
        {"enabled", true},
        {"priority", 0},
        {"matchers", {{"bundle_ids", {app_id}}, {"url_patterns", nlohmann::json::array()}}},
        {"overrides", {{"paste_method", "direct"}}},
    }});
}

TEST_F(WaylandDictation, AWriteRuleForTheEntrysAppIdTypesTheWordsAndLeavesTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(copy_before("left alone"));
    ASSERT_NO_FATAL_FAILURE(start([](nlohmann::json& s) { type_into(s, kEntryAppId); }));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(app_->wait_for_output("Using paste method: Direct", 1s)) << app_->output();
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
    // Nobody took the clipboard from the program that holds it.
    EXPECT_EQ(user_clipboard_->wait(0ms), std::nullopt);
    EXPECT_EQ(clipboard_text(), "left alone");
}

// sway with Xwayland, as a user's session runs it: the program and the entry see its X display,
// and the entry is an X11 client that sway names by its class.
class XwaylandDictation : public WaylandDictation {
protected:
    void SetUp() override {
        sway_options_.xwayland = true;
        WaylandDictation::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("DISPLAY", sway_->x_display());
        entry_app_id_ = "Gtk_entry_window";
    }
};

// Forty different characters with digits and capitals: typed through a keymap Xwayland read
// too late, they came out as other keys.
TEST_F(XwaylandDictation, AWriteRuleTypesEveryCharacterIntoTheX11Entry) {
    const std::string expansion = "Order 47 QUICK brown foxes, 1 lazy dog & 3 JUMPS: 2026-05-19!";
    ASSERT_NO_FATAL_FAILURE(start([&](nlohmann::json& s) {
        type_into(s, entry_app_id_);
        s["snippets_enabled"] = true;
        s["snippets"] = nlohmann::json::array({{{"id", "snippet_1765000000000_abcdef"},
                                                {"trigger", test::kGoForwardText},
                                                {"expansion", expansion},
                                                {"enabled", true}}});
    }));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(app_->wait_for_output("Using paste method: Direct", 1s)) << app_->output();
    EXPECT_EQ(window_->close(), expansion) << app_->output();
    EXPECT_EQ(history_app_id(), entry_app_id_);
}

}  // namespace
}  // namespace wim_dax
