// The field reader and the key instants against a real desktop: a private Xvfb with openbox,
// a private session bus whose activation starts the accessibility bus, and a GTK 3 window with
// two entries.

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "app/desktop_session.h"
#include "correction_tracker/desktop_destination_apps.h"
#include "correction_tracker/field_snapshot.h"
#include "correction_tracker/recent_input_tracker.h"
#include "platform/accessibility/atspi_accessibility.h"
#include "platform/x11/x11_key_source.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kWindowClass = "Field_window";

// One desktop for the whole program: libatspi connects once per process.
class FieldDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new wim_dax::test::TempHome();
        auto server = wim_dax::test::XvfbServer::start();
        if (!server) {
            skip_reason_ = new std::string(server.error());
            return;
        }
        xvfb_ = server->release();
        auto bus = wim_dax::test::start_session_bus(*home_);
        if (!bus) {
            skip_reason_ = new std::string(bus.error());
            return;
        }
        bus_ = bus->release();
        home_->unset_env("AT_SPI_BUS_ADDRESS");
        auto openbox = wim_dax::test::start_openbox(*home_);
        if (!openbox) {
            skip_reason_ = new std::string(openbox.error());
            return;
        }
        openbox_ = openbox->release();
    }
    static void TearDownTestSuite() {
        delete openbox_;
        delete bus_;
        delete xvfb_;
        delete home_;
        delete skip_reason_;
        openbox_ = bus_ = nullptr;
        xvfb_ = nullptr;
        home_ = nullptr;
        skip_reason_ = nullptr;
    }
    void SetUp() override {
        if (skip_reason_)
            GTEST_SKIP() << *skip_reason_;
    }

    std::unique_ptr<wim_dax::test::BackgroundProcess> open_window(const std::string& first,
                                                                  const std::string& second,
                                                                  const char* kind) {
        auto window = std::make_unique<wim_dax::test::BackgroundProcess>(
            std::vector<std::string>{FIELD_WINDOW_PATH, first, second, kind});
        EXPECT_TRUE(window->wait_for_output("ready", 60s)) << window->output();
        return window;
    }

    std::shared_ptr<AccessibilityFieldReader> reader() {
        return std::make_shared<AccessibilityFieldReader>(
            accessibility, std::make_shared<DesktopDestinationApps>(), std::string(kWindowClass));
    }

    // The window's application appears on the accessibility bus shortly after it is shown.
    static std::optional<std::string> first_text(FocusedFieldReader& r) {
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            auto read = r.read_focused_field_text();
            if (read && *read)
                return **read;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    static void move_focus(wim_dax::test::BackgroundProcess& window) {
        window.send_signal(SIGUSR1);
        ASSERT_TRUE(window.wait_for_output("moved", test::kLogWait)) << window.output();
        std::this_thread::sleep_for(300ms);  // the focus event reaches the accessibility tree
    }

    std::shared_ptr<accessibility::AtspiAccessibility> accessibility =
        std::make_shared<accessibility::AtspiAccessibility>();
    static inline wim_dax::test::TempHome* home_ = nullptr;
    static inline wim_dax::test::XvfbServer* xvfb_ = nullptr;
    static inline wim_dax::test::BackgroundProcess* bus_ = nullptr;
    static inline wim_dax::test::BackgroundProcess* openbox_ = nullptr;
    static inline std::string* skip_reason_ = nullptr;
};

using FocusedFieldDesktop = FieldDesktop;
using RecentInputDesktop = FieldDesktop;

TEST_F(FocusedFieldDesktop, ReadsTheEntryAndRefusesAnotherFieldOnceTheFocusMoved) {
    const auto window = open_window("see you tomorow", "another field", "plain");
    const auto r = reader();
    ASSERT_EQ(first_text(*r), "see you tomorow");
    EXPECT_EQ(*r->read_focused_field_text(), "see you tomorow");
    EXPECT_EQ(*r->is_same_focused_field(), true);

    move_focus(*window);
    EXPECT_EQ(*r->read_focused_field_text(), std::nullopt);
    EXPECT_EQ(*r->is_same_focused_field(), false);
    // A fresh reader reads the field that now has the focus.
    EXPECT_EQ(first_text(*reader()), "another field");
}

// An emptied entry is still a readable field: the watches must tell it from an unreadable one.
TEST_F(FocusedFieldDesktop, AnEmptiedEntryReadsAsAnEmptyText) {
    const auto window = open_window("x", "another field", "plain");
    const auto r = reader();
    ASSERT_EQ(first_text(*r), "x");
    const auto typed = wim_dax::test::run_process({"xdotool", "key", "BackSpace"});
    ASSERT_EQ(typed.exit_code, 0) << typed.output;
    ASSERT_TRUE(window->wait_for_output("changed \n", test::kLogWait)) << window->output();
    const auto deadline = Clock::now() + 5s;
    std::expected<std::optional<std::string>, std::string> read;
    while ((read = r->read_focused_field_text()) && *read != "" && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, "");
}

TEST_F(FocusedFieldDesktop, APasswordEntryIsNeverRead) {
    const auto window = open_window("visible", "hunter2", "password");
    ASSERT_EQ(first_text(*reader()), "visible");
    move_focus(*window);

    auto element = accessibility->read_focused_element(window->pid());
    ASSERT_TRUE(element && *element);
    EXPECT_TRUE((*element)->is_secret());
    const auto r = reader();
    EXPECT_EQ(*r->read_focused_field_text(), std::nullopt);
    CancellableClock clock;
    const auto outcome = observe_field(*r, clock);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, FieldSnapshotOutcome::Kind::Unreadable);
    EXPECT_EQ(outcome->text, std::nullopt);
}

// The time of a read is printed for the record; its goal (a median under 50 ms) is a figure to
// read on a quiet machine, not a check a busy one can keep.
TEST_F(FocusedFieldDesktop, AnEntryReadAgainAndAgainGivesItsTextEachTime) {
    const auto window = open_window("see you tomorow", "", "plain");
    const auto r = reader();
    ASSERT_EQ(first_text(*r), "see you tomorow");
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        ASSERT_EQ(*r->read_focused_field_text(), "see you tomorow");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::ranges::sort(ms);
    std::printf("read_focused_field_text of a GTK entry: median %.1f ms, worst %.1f ms\n",
                ms[ms.size() / 2], ms.back());
}

struct KeyStep {
    const char* keys;
    bool sets_enter;
    bool sets_delete;
};

TEST_F(RecentInputDesktop, KeysFromTheServerSetTheirInstants) {
    RecentInputTracker tracker(std::make_shared<platform::x11::X11KeyBackend>());
    tracker.start();
    std::this_thread::sleep_for(300ms);  // the listener selects the raw events
    ASSERT_TRUE(tracker.started());
    for (const KeyStep& step :
         {KeyStep{"Return", true, false}, KeyStep{"shift+Return", false, false},
          KeyStep{"BackSpace", false, true}, KeyStep{"Delete", false, false},
          KeyStep{"ctrl+x", false, true}, KeyStep{"KP_Enter", false, false},
          KeyStep{"x", false, false}}) {
        const auto enter = tracker.last_enter_at();
        const auto deletion = tracker.last_delete_at();
        const auto typed = wim_dax::test::run_process({"xdotool", "key", step.keys});
        ASSERT_EQ(typed.exit_code, 0) << typed.output;
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(tracker.last_enter_at() != enter, step.sets_enter) << step.keys;
        EXPECT_EQ(tracker.last_delete_at() != deletion, step.sets_delete) << step.keys;
    }
}

TEST_F(RecentInputDesktop, BenchmarkKeyPressToLastEnterAt) {
    RecentInputTracker tracker(std::make_shared<platform::x11::X11KeyBackend>());
    tracker.start();
    std::this_thread::sleep_for(300ms);
    auto keyboard = wim_dax::test::XClient::open();
    ASSERT_TRUE(keyboard) << keyboard.error();
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        const auto before = tracker.last_enter_at();
        const auto pressed = Clock::now();
        (*keyboard)->press(wim_dax::test::keycodes::kReturn);
        while (tracker.last_enter_at() == before && Clock::now() - pressed < 1s)
            std::this_thread::sleep_for(100us);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        (*keyboard)->release(wim_dax::test::keycodes::kReturn);
        std::this_thread::sleep_for(30ms);
    }
    std::ranges::sort(ms);
    std::printf("key press to last_enter_at: median %.2f ms, worst %.2f ms\n", ms[ms.size() / 2],
                ms.back());
    EXPECT_LT(ms[ms.size() / 2], 15.0);
}

}  // namespace
}  // namespace wim_dax::correction_tracker
