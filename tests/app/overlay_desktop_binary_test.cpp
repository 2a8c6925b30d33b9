// The recording overlay and the tray of the running program on a desktop of the test's own:
// openbox without a compositing manager, a session bus and a PulseAudio microphone that hears
// its sink. The overlay is read back from the X server while a recorded voice plays, and its
// levels from the test bridge as the overlay's page receives them.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/test_bridge/bridge_client.h"
#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"
#include "support/small_tmpfs.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

// Last: Xlib defines macros such as None and Bool that clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kRecordingStarted = "Recording started in";

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The first window named `name` below `parent`, depth first.
Window find_named(::Display* display, Window parent, std::string_view name) {
    char* title = nullptr;
    if (XFetchName(display, parent, &title) && title) {
        const bool match = name == title;
        XFree(title);
        if (match)
            return parent;
    }
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = find_named(display, children[i], name);
    if (children)
        XFree(children);
    return found;
}

// What the screen shows of a window: its pixels as 0xRRGGBB, row by row.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;

    bool uniform() const {
        return std::ranges::all_of(pixels, [&](unsigned long p) { return p == pixels.front(); });
    }
    // Whether a pixel differs from `other`'s by more than `tolerance` in a channel: the meter's
    // resting bars settle by a shade or so of anti-aliasing, a voice moves them by far more.
    bool differs(const Frame& other, unsigned tolerance = 8) const {
        if (pixels.size() != other.pixels.size())
            return true;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int shift : {16, 8, 0}) {
                const int a = int(pixels[i] >> shift & 255),
                          b = int(other.pixels[i] >> shift & 255);
                if (unsigned(std::abs(a - b)) > tolerance)
                    return true;
            }
        return false;
    }
    // Pixels of the overlay's amber (#ffb224) and its anti-aliased shades on the dark pill.
    std::size_t amber() const {
        return std::ranges::count_if(pixels, [](unsigned long p) {
            const unsigned r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
            return r >= 0x90 && g >= r * 5 / 10 && g <= r * 8 / 10 && b <= r * 4 / 10;
        });
    }
    // Pixels whose every channel is at most (dark) or at least (light) `level`.
    std::size_t count(bool dark, unsigned level) const {
        return std::ranges::count_if(pixels, [&](unsigned long p) {
            const unsigned channels[] = {unsigned(p >> 16 & 255), unsigned(p >> 8 & 255),
                                         unsigned(p & 255)};
            return std::ranges::all_of(channels,
                                       [&](unsigned c) { return dark ? c <= level : c >= level; });
        });
    }
};

// A window may go while it is looked at; Xlib's own handler would end the test for that.
int ignore_x_error(::Display*, XErrorEvent*) {
    return 0;
}

class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_x_error); }
    ~Screen() {
        if (display_)
            XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }

    Window window(std::string_view name) const {
        return find_named(display_, DefaultRootWindow(display_), name);
    }
    bool viewable(Window window) const {
        XWindowAttributes attributes{};
        return window && XGetWindowAttributes(display_, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // Whether the window is mapped with all of it on the screen.
    bool on_screen(Window window) const {
        if (!viewable(window))
            return false;
        const auto [x, y, width, height] = geometry(window);
        return x >= 0 && y >= 0 && x + width <= DisplayWidth(display_, 0) &&
               y + height <= DisplayHeight(display_, 0);
    }
    // The screen's pixels where the window is.
    Frame grab(Window window) const {
        const auto [x, y, width, height] = geometry(window);
        Frame frame{width, height, {}};
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, width, height,
                                  AllPlanes, ZPixmap);
        if (!image)
            return frame;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                frame.pixels.push_back(XGetPixel(image, column, row) & 0xffffff);
        XDestroyImage(image);
        return frame;
    }

private:
    std::tuple<int, int, int, int> geometry(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    ::Display* display_;
};

// The loudest band of each `mic-level` the overlay's page receives over the test bridge, with
// the time it came, and the names of the other events it receives.
class OverlayLevels {
public:
    using Clock = std::chrono::steady_clock;
    struct Level {
        Clock::time_point at;
        double loudest;
    };

    OverlayLevels(const json& bridge)
        : client_(std::stoi(bridge["origin"].get<std::string>().substr(17)), bridge["origin"]) {
        client_.send(
            {{"type", "hello"}, {"token", bridge["token"]}, {"label", "recording_overlay"}});
        ready_ = client_.receive().message.has_value();
        reader_ = std::thread([this] { read(); });
    }
    ~OverlayLevels() { reader_.join(); }
    bool ready() const { return ready_; }

    // The loudest level that came between `from` and `to`; -1 when none came.
    double loudest(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard lock(mutex_);
        double loudest = -1;
        for (const auto& level : levels_)
            if (level.at >= from && level.at <= to)
                loudest = std::max(loudest, level.loudest);
        return loudest;
    }

    bool received(std::string_view event) const {
        std::lock_guard lock(mutex_);
        return std::ranges::find(events_, event) != events_.end();
    }

    // The texts of the one-line notices, in their order.
    std::vector<std::string> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }

private:
    // Until the program goes: a read given up leaves the socket unusable, so none is.
    void read() {
        for (;;) {
            const auto got = client_.receive(std::chrono::hours(1));
            if (!got.message)
                return;
            const json& message = *got.message;
            if (message.value("event", "") != "mic-level") {
                std::lock_guard lock(mutex_);
                events_.push_back(message.value("event", ""));
                if (events_.back() == "show-notice-overlay")
                    notices_.push_back(message["payload"].value("text", ""));
                continue;
            }
            double loudest = 0;
            for (const auto& band : message["payload"])
                loudest = std::max(loudest, band.is_number() ? band.get<double>() : 0.0);
            std::lock_guard lock(mutex_);
            levels_.push_back({Clock::now(), loudest});
        }
    }

    test::BridgeClient client_;
    bool ready_ = false;
    mutable std::mutex mutex_;
    std::vector<Level> levels_;
    std::vector<std::string> events_;
    std::vector<std::string> notices_;
    std::thread reader_;
};

class OverlayDesktop : public test::DictationDesktopTest {
protected:
    // The screen's connection goes before the X server does.
    void TearDown() override {
        screen_.reset();
        DictationDesktopTest::TearDown();
    }

    // Starts the program with its test bridge and connects as the overlay's page.
    void start_app() {
        const auto bridge_file = home_.root() / "bridge.json";
        home_.set_env("WIM_DAX_TEST_BRIDGE", bridge_file.string());
        launch_app({});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        levels_ = std::make_unique<OverlayLevels>(json::parse(test::read_file(bridge_file)));
        ASSERT_TRUE(levels_->ready()) << app_->output();
        screen_ = std::make_unique<Screen>();
        ASSERT_TRUE(screen_->open());
    }

    // Frames of the overlay every 100 ms while `during` runs; the first two that differ, if any.
    bool frames_change(Window overlay, const std::function<void()>& during) {
        std::atomic<bool> done{false};
        std::thread run([&] {
            during();
            done = true;
        });
        bool changed = false;
        Frame last = screen_->grab(overlay);
        while (!done) {
            std::this_thread::sleep_for(100ms);
            const Frame next = screen_->grab(overlay);
            changed = changed || next.differs(last);
            last = next;
        }
        run.join();
        return changed;
    }

    bool frames_still(Window overlay) {
        const Frame first = screen_->grab(overlay);
        std::this_thread::sleep_for(400ms);
        return !screen_->grab(overlay).differs(first);
    }

    std::unique_ptr<Screen> screen_;  // on the fixture's display
    std::unique_ptr<OverlayLevels> levels_;
};

TEST_F(OverlayDesktop, TheFirstFrameShowsThePillAndItsMeterMovesOnlyWhileAVoicePlays) {
    start_app();
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output(kRecordingStarted, 20s)) << app_->output();
    const auto started = OverlayLevels::Clock::now();

    // Polled every millisecond, so the grab is the first frame in place.
    Window overlay = 0;
    const auto limit = OverlayLevels::Clock::now() + 10s;
    while (!screen_->on_screen(overlay) && OverlayLevels::Clock::now() < limit) {
        overlay = overlay ? overlay : screen_->window("Recording");
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(screen_->on_screen(overlay)) << app_->output();
    const Frame first = screen_->grab(overlay);
    EXPECT_EQ(std::tie(first.width, first.height), std::tuple(80, 28)) << "the compact style";
    EXPECT_FALSE(first.uniform()) << "the first frame is an empty box";
    EXPECT_GT(first.count(true, 0x30), first.pixels.size() / 2) << "the dark pill fills the window";
    EXPECT_GE(first.count(false, 0xd0), 9u) << "the meter's nine bars are drawn";
    EXPECT_EQ(first.amber(), 0u) << "amber is for a dictation that was not saved";

    // The meter draws its first levels once the stream delivers, which a loaded machine delays;
    // and the window's first repaint in place may round an edge differently from its drawing
    // away.
    EXPECT_TRUE(test::eventually(
        [&] { return levels_->loudest(started, OverlayLevels::Clock::now()) >= 0; }, 10s))
        << "the stream delivers levels";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(frames_still(overlay)) << "the meter is still while the microphone hears silence";
    const auto playing = OverlayLevels::Clock::now();
    EXPECT_TRUE(frames_change(overlay, [] {
        const auto played = test::play_go_forward();
        EXPECT_EQ(played.exit_code, 0) << played.output;
    })) << "the meter moves with the voice";
    const auto played = OverlayLevels::Clock::now();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(frames_still(overlay)) << "the meter settles once the voice has ended";

    // -1 when the stream had not yet delivered before the voice began.
    EXPECT_LT(levels_->loudest(started, playing), 0.05) << "silence before the voice";
    EXPECT_GT(levels_->loudest(playing, played), 0.5) << "the overlay's levels rise with the voice";

    app_->send_signal(SIGUSR2);
    EXPECT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    EXPECT_TRUE(test::eventually([&] { return !screen_->viewable(overlay); }, 10s))
        << "the overlay goes once the text is out";
}

TEST_F(OverlayDesktop, AHoldWithoutSpeechSaysSoOnTheOverlayAndKeepsNoEntry) {
    start_app();
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output(kRecordingStarted, 20s)) << app_->output();
    const auto started = OverlayLevels::Clock::now();
    // The microphone hears the silent sink for a while, with the pill on screen.
    Window overlay = 0;
    ASSERT_TRUE(test::eventually(
        [&] {
            overlay = overlay ? overlay : screen_->window("Recording");
            return screen_->on_screen(overlay);
        },
        10s))
        << app_->output();
    ASSERT_TRUE(test::eventually(
        [&] { return levels_->loudest(started, OverlayLevels::Clock::now()) >= 0; }, 10s))
        << app_->output();
    app_->send_signal(SIGUSR2);

    ASSERT_TRUE(test::eventually([&] { return !levels_->notices().empty(); }, 30s))
        << app_->output();
    EXPECT_EQ(levels_->notices(), std::vector<std::string>{"No speech was recognized."});
    EXPECT_TRUE(test::eventually(
        [&] {
            if (!screen_->on_screen(overlay))
                return false;
            const Frame frame = screen_->grab(overlay);
            // As wide as the short sentence, narrower than the fixed card it once had.
            return frame.width >= 160 && frame.width < 300 && frame.count(false, 0xd0) >= 40;
        },
        8s))
        << "the notice's light words on the dark card, fitted to them";
    EXPECT_TRUE(test::eventually([&] { return !screen_->viewable(overlay); }, 15s))
        << "and it goes again by itself";
    EXPECT_TRUE(test::history_rows(data_dir() / "history.db").empty());
}

// The refine binding stays bound while refinement is off (as on a fresh home), so that its
// press can say why nothing records.
TEST_F(OverlayDesktop, TheRefineShortcutSaysThatRefinementIsOffAndRecordsNothing) {
    start_app();
    ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", test::kLogWait))
        << app_->output();
    auto keyboard = test::XClient::open();
    ASSERT_TRUE(keyboard) << keyboard.error();
    namespace keys = test::keycodes;
    (*keyboard)->chord({keys::kCtrlLeft, keys::kAltLeft, keys::kShiftLeft, keys::kSpace});

    ASSERT_TRUE(test::eventually([&] { return !levels_->notices().empty(); }, 10s))
        << app_->output();
    EXPECT_EQ(levels_->notices(),
              std::vector<std::string>{"Refinement is off. Turn on Post Processing in Settings → "
                                       "AI Setup to use this shortcut."});
    // The overlay was hidden and its page still loading when the notice came: the page hears
    // it once it listens, and the window comes on the screen at the notice's size, as wide as a
    // notice gets and high enough for the sentence's wrapped lines.
    const Window overlay = screen_->window("Recording");
    EXPECT_TRUE(test::eventually(
        [&] {
            if (!screen_->on_screen(overlay))
                return false;
            const Frame frame = screen_->grab(overlay);
            return frame.width == 480 && frame.height >= 22 + 2 * 16;
        },
        30s))
        << app_->output();
    EXPECT_EQ(app_->output().find(kRecordingStarted), std::string::npos) << app_->output();
}

TEST_F(OverlayDesktop, OnAFullDiskTheTextIsPastedAndTheOverlayComesBackToSayItIsNotSaved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system for the data folder needs root";
    auto disk = test::SmallTmpfs::mount(data_dir(), 8);
    if (!disk)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << disk.error();
    start_app();
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    disk->fill();
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output(kRecordingStarted, 20s)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    app_->send_signal(SIGUSR2);

    ASSERT_TRUE(test::eventually([&] { return levels_->received("history-save-failed"); }, 30s))
        << app_->output();
    const Window overlay = screen_->window("Recording");
    // The overlay is shown once its page has drawn, which a busy machine can hold back for
    // many seconds; it stays six seconds from when its page has drawn it.
    EXPECT_TRUE(test::eventually(
        [&] { return screen_->on_screen(overlay) && screen_->grab(overlay).amber() >= 20; }, 30s))
        << "the pill says \"Not saved\" in amber\n"
        << app_->output();
    EXPECT_TRUE(test::eventually([&] { return !screen_->viewable(overlay); }, 15s))
        << "and goes again by itself";
    EXPECT_TRUE(test::history_rows(data_dir() / "history.db").empty());

    disk->free();
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    EXPECT_TRUE(entry.shows(test::kGoForwardText, 10s)) << "pasted while the disk was full";
    EXPECT_EQ(entry.close(), test::kGoForwardText);
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
    EXPECT_EQ(rows[0].pasted_text, test::kGoForwardText);
}

class TrayDesktop : public test::DictationDesktopTest {};

TEST_F(TrayDesktop, OnlyAPanelShownTrayCountsAndAHiddenStartWithoutOneShowsTheWindow) {
    using Host = test::StatusNotifierWatcher::Host;
    const struct {
        const char* name;
        std::optional<Host> host;  // none: no watcher on the bus
        const char* failure;       // none: the tray is made
    } cases[] = {
        {"no watcher", std::nullopt, "no tray host is running on the session bus"},
        {"a watcher without a panel", Host::Missing,
         "a tray watcher runs on the session bus, but no panel shows its icons"},
        {"a panel", Host::Registered, nullptr},
    };
    Screen screen;
    ASSERT_TRUE(screen.open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray_host_.reset();
        if (c.host) {
            auto watcher = test::StatusNotifierWatcher::start(*c.host);
            ASSERT_TRUE(watcher) << watcher.error();
            tray_host_ = std::move(*watcher);
        }
        launch_app({});  // a hidden start
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        const bool tray = c.failure == nullptr;
        const auto output = app_->output();
        EXPECT_NE(output.find(std::string("tray_available=") + (tray ? "true" : "false")),
                  std::string::npos)
            << output;
        EXPECT_EQ(occurrences(output, "Failed to create tray icon"), tray ? 0u : 1u) << output;
        if (!tray) {
            EXPECT_NE(output.find(std::string("continuing without tray: ") + c.failure),
                      std::string::npos)
                << output;
        }
        if (tray) {
            EXPECT_TRUE(tray_host_->item_registered(60s)) << "the item registered with the host";
        }
        // A hidden window stays hidden past its page's load, which shows a visible one again.
        const bool shown = test::eventually(
            [&] { return screen.viewable(screen.window("Wim Dax")); }, tray ? 4s : 20s);
        EXPECT_EQ(shown, !tray) << "the main window can be reached without a tray";

        app_->send_signal(SIGTERM);
        EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
        app_.reset();
    }
}

}  // namespace
}  // namespace wim_dax::app
