// The overlay's show path and its correction display on recording layers.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "actions/dictation/recording_overlay.h"
#include "overlay/overlay_setting_commands.h"
#include "overlay_fixture.h"
#include "settings/field/overlay_position.h"
#include "settings/field/recording_overlay_style.h"
#include "support/log_capture.h"

namespace wim_dax::overlay {
namespace {

using namespace std::chrono_literals;
using actions::dictation::overlay_generation;
using actions::dictation::show_overlay_state;
using test::OverlayFixture;

// The counter outlives a single fixture, so the tests compare it with a value read beforehand and
// do not expect a fixed number.
std::uint64_t generation() {
    return overlay_generation().load();
}

// With position None the show must stop before any window work. An unchanged generation shows that
// such a call does not count as a show.
TEST(RecordingOverlay, PositionNoneCreatesAndEmitsNothing) {
    OverlayFixture f;
    f.change_settings(
        [](auto& s) { settings::field::overlay_position(s) = settings::OverlayPosition::None; });
    const auto before = generation();
    show_overlay_state(f.app, "recording", "");
    // Runs what the show queued for the main thread; without it the empty call lists would prove
    // nothing.
    f.main_thread->drain();
    EXPECT_TRUE(f.window->calls().empty());
    EXPECT_TRUE(f.headless_windows->calls().empty());
    EXPECT_EQ(generation(), before);
    EXPECT_FALSE(f.overlay->exists());
}

// The order matters: the window gets its size and place before it becomes visible, and the page is
// told last. Compact at (680, 857) matches a 1440 x 900 display at the origin, as (1440 - 80) / 2
// = 680 and 900 - 28 - 15 = 857.
TEST(RecordingOverlay, TheFirstShowBuildsPlacesAndShowsTheWindowAndTellsThePage) {
    OverlayFixture f;
    const auto before = generation();
    show_overlay_state(f.app, "recording", "");
    f.main_thread->drain();

    const auto calls = f.window->calls();
    // Asserted before the calls are indexed, since a shorter list would make calls[4] read past
    // its end.
    ASSERT_EQ(f.window->steps(),
              (std::vector<std::string>{"create", "resize", "move", "show", "emit show-overlay"}));
    EXPECT_EQ(calls[0].url, "http://127.0.0.1:1420/src/overlay/index.html");
    EXPECT_EQ(calls[0].size, (OverlaySize{80, 28}));
    EXPECT_EQ(calls[0].position, (OverlayPoint{680, 857}));
    EXPECT_EQ(calls[4].payload,
              (nlohmann::json{{"state", "recording"}, {"style", "compact"}, {"mode", "dictate"}}));
    EXPECT_EQ(generation(), before + 1);
}

// The second show must read the settings anew. The list has no create, because the window from the
// first show is reused, and the notch lands at x = (1440 - 190) / 2 = 625 with y = 0.
TEST(RecordingOverlay, LaterShowsReuseTheWindowWithTheCurrentStyleAndMode) {
    OverlayFixture f;
    show_overlay_state(f.app, "recording", "");
    f.main_thread->drain();
    f.change_settings([](auto& s) {
        settings::field::recording_overlay_style(s) = settings::RecordingOverlayStyle::Notch;
        settings::field::overlay_position(s) = settings::OverlayPosition::Top;
    });
    // Drops the calls of the first show, so the indexes below count from the second one.
    f.window->clear();
    show_overlay_state(f.app, "processing", "rewrite_selection");
    f.main_thread->drain();

    const auto calls = f.window->calls();
    ASSERT_EQ(f.window->steps(),
              (std::vector<std::string>{"resize", "move", "show", "emit show-overlay"}));
    EXPECT_EQ(calls[0].size, (OverlaySize{190, 30}));
    EXPECT_EQ(calls[1].position, (OverlayPoint{625, 0}));
    EXPECT_EQ(calls[3].payload,
              (nlohmann::json{
                  {"state", "processing"}, {"style", "notch"}, {"mode", "rewrite_selection"}}));
}

// An empty layout gives no point to place the window at, so the show has to end before create and
// must leave the generation as it was.
TEST(RecordingOverlay, WithoutDisplayInformationNothingIsCreatedOrShown) {
    OverlayFixture f(DisplayLayout{});
    const auto before = generation();
    show_overlay_state(f.app, "recording", "");
    f.main_thread->drain();
    EXPECT_TRUE(f.window->calls().empty());
    EXPECT_EQ(generation(), before);
}

// Drives the hide thread by hand: the sleeper records each requested wait and holds the thread
// until release_one, so the tests step through seconds of waiting without spending them.
class CorrectionOverlay : public ::testing::Test {
protected:
    // Shows a correction and waits until its hide thread sleeps the first time.
    void show_correction(double confidence) {
        f.on_main_thread([&] { f.overlay->show_correction_overlay("teh", "the", confidence, 2); });
        ASSERT_TRUE(f.sleeper->wait_for_sleeps(1));
    }
    void show_dictation() {
        show_overlay_state(f.app, "recording", "");
        f.main_thread->drain();
    }
    // Counts the hide calls on the window itself, which are separate from the hide-overlay event
    // that tells the page to fade.
    std::size_t hides() const {
        std::size_t count = 0;
        for (const auto& step : f.window->steps()) {
            // The comparison adds 1 for a match and 0 otherwise.
            count += step == "hide";
        }
        return count;
    }

    OverlayFixture f;
};

// Follows one correction through both waits: 4200 ms to read it, then the hide-overlay event, then
// 300 ms for the fade, then the window's hide. The point follows from the larger size: (1440 -
// 300) / 2 = 570 and 900 - 72 - 15 = 813.
TEST_F(CorrectionOverlay, ShowsAtItsOwnSizeAndHidesAfterFourPointTwoSecondsThenTheWindow) {
    show_correction(0.75);
    const auto calls = f.window->calls();
    // The window holds the event for its page until the page listens.
    ASSERT_EQ(f.window->steps(), (std::vector<std::string>{"create", "resize", "move", "show",
                                                           "emit show-correction-overlay"}));
    EXPECT_EQ(calls[1].size, (OverlaySize{300, 72}));
    EXPECT_EQ(calls[2].position, (OverlayPoint{570, 813})) << "placed as the detailed style";
    EXPECT_EQ(f.events->payloads("show-correction-overlay"),
              (std::vector<nlohmann::json>{{{"original", "teh"},
                                            {"corrected", "the"},
                                            {"confidence", 0.75},
                                            {"additionalCount", 2}}}));

    EXPECT_EQ(f.events->count("hide-overlay"), 0u);
    f.sleeper->release_one();
    // Once the second sleep has begun, the event sent before it is already recorded, so the count
    // below needs no further waiting.
    ASSERT_TRUE(f.sleeper->wait_for_sleeps(2));
    EXPECT_EQ(f.events->count("hide-overlay"), 1u);
    EXPECT_EQ(hides(), 0u) << "the page fades out first";
    f.sleeper->release_one();
    // The hide reaches the main thread from the hide thread at a moment the test cannot see, so
    // the queue is drained repeatedly, for about a second at most.
    for (int i = 0; i < 100 && hides() == 0; ++i) {
        f.main_thread->drain();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(hides(), 1u);
    EXPECT_EQ(f.sleeper->asked(), (std::vector<std::chrono::milliseconds>{4200ms, 300ms}));
}

// On a busy machine the page may still load or draw when a notice comes: its time to be read
// counts from when the page has drawn it, and a page that never does still lets the overlay go.
TEST_F(CorrectionOverlay, TheTimeToReadCountsFromWhenThePageHasDrawnIt) {
    // Set before the correction is shown, so that the hide thread's first look already finds the
    // page not drawn and it polls in 50 ms steps.
    f.window->set_shown(false);
    show_correction(0.5);
    f.sleeper->release_one();
    ASSERT_TRUE(f.sleeper->wait_for_sleeps(2));
    EXPECT_EQ(f.sleeper->asked(), (std::vector<std::chrono::milliseconds>{50ms, 50ms}));
    // The thread is held in its second 50 ms sleep here. Changing the flag before the release
    // makes its next look see a drawn page and start the full 4200 ms.
    f.window->set_shown(true);
    f.sleeper->release_one();
    ASSERT_TRUE(f.sleeper->wait_for_sleeps(3));
    EXPECT_EQ(f.sleeper->asked(), (std::vector<std::chrono::milliseconds>{50ms, 50ms, 4200ms}));
    EXPECT_EQ(f.events->count("hide-overlay"), 0u);
}

TEST_F(CorrectionOverlay, APageThatNeverDrawsStillLetsTheOverlayGo) {
    f.window->set_shown(false);
    show_correction(0.5);
    // Each release lets the thread reach its next sleep, so 200 releases lead to sleep 201. The
    // first 200 are polls, 200 * 50 ms = 10 s, and the last is the normal reading time.
    for (std::size_t sleeps = 2; sleeps <= 201; ++sleeps) {
        f.sleeper->release_one();
        ASSERT_TRUE(f.sleeper->wait_for_sleeps(sleeps));
    }
    const auto asked = f.sleeper->asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 50ms), 200) << "ten seconds of looking";
    EXPECT_EQ(asked.back(), 4200ms);
}

// JSON has no way to write NaN, so the page must get an explicit null and the correction must
// still be shown.
TEST_F(CorrectionOverlay, NotFiniteConfidenceReachesThePageAsNull) {
    show_correction(std::nan(""));
    const auto shown = f.events->payloads("show-correction-overlay");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]["confidence"].is_null());
}

TEST_F(CorrectionOverlay, AShowDuringTheLongWaitCancelsBothHides) {
    show_correction(0.5);
    show_dictation();
    f.sleeper->release_one();
    // Nothing is expected to happen, so there is no event to wait for. The pause gives the hide
    // thread time to act wrongly before the drain and the checks.
    std::this_thread::sleep_for(50ms);
    f.main_thread->drain();
    EXPECT_EQ(f.sleeper->asked().size(), 1u) << "the hide thread ended after its first wait";
    EXPECT_EQ(f.events->count("hide-overlay"), 0u);
    EXPECT_EQ(hides(), 0u);
}

// Here the page has already been told to hide, so that one event stays in the count. What must not
// follow is the window's hide, which would take the new dictation off the screen.
TEST_F(CorrectionOverlay, AShowDuringTheFadeKeepsTheWindow) {
    show_correction(0.5);
    f.sleeper->release_one();
    ASSERT_TRUE(f.sleeper->wait_for_sleeps(2));
    show_dictation();
    f.sleeper->release_one();
    std::this_thread::sleep_for(50ms);
    f.main_thread->drain();
    EXPECT_EQ(f.events->count("hide-overlay"), 1u)
        << "the page got hide-overlay, then show-overlay";
    EXPECT_EQ(f.window->steps().back(), "emit show-overlay");
    EXPECT_EQ(hides(), 0u);
}

// One settings command and the state it must leave. Both settings are listed in each case, so a
// command that also changed the other one would fail.
struct SettingCase {
    const char* name;
    bool style;  // the style command, else the position command
    const char* text;
    settings::OverlayPosition position;
    settings::RecordingOverlayStyle overlay_style;
    const char* warning;  // empty: none

    friend void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }
};

class OverlaySettingCommand : public ::testing::TestWithParam<SettingCase> {};

// Starts from a window that is already built, because the refresh is checked through its calls.
// The command must store the value, announce it once and move the window without showing or hiding
// it.
TEST_P(OverlaySettingCommand, StoresTheValueAndRefreshesTheGeometry) {
    const SettingCase& c = GetParam();
    OverlayFixture f;
    show_overlay_state(f.app, "recording", "");
    f.main_thread->drain();
    f.window->clear();
    // Capturing starts after the first show, so only what the command logs is counted.
    wim_dax::test::LogCapture logs;
    const OverlaySettingTarget target{f.settings, *f.events, *f.main_thread, f.overlay};
    if (c.style) {
        change_recording_overlay_style_setting(target, c.text);
    } else {
        change_overlay_position_setting(target, c.text);
    }
    f.main_thread->drain();
    const auto stored = settings::read_copy(f.settings);
    EXPECT_EQ(settings::field::overlay_position(*stored), c.position);
    EXPECT_EQ(settings::field::recording_overlay_style(*stored), c.overlay_style);
    EXPECT_EQ(f.events->count("settings-changed"), 1u);
    EXPECT_EQ(f.window->steps(), (std::vector<std::string>{"resize", "move"}))
        << "neither shows nor hides";
    // Looks at the first character, so an empty text takes the other branch, which requires that
    // no warning about an invalid value was logged.
    if (*c.warning) {
        EXPECT_EQ(logs.count(log::Level::Warn, c.warning), 1u);
    } else {
        EXPECT_EQ(logs.count(log::Level::Warn, "Invalid"), 0u);
    }
}

// Names are matched by exact case, so "Notch" is refused and falls back to compact, as "left"
// falls back to bottom. Position none still resizes and moves the existing window, although a new
// show under that setting does nothing.
INSTANTIATE_TEST_SUITE_P(
    Commands, OverlaySettingCommand,
    ::testing::Values(
        SettingCase{"StyleNotch", true, "notch", settings::OverlayPosition::Bottom,
                    settings::RecordingOverlayStyle::Notch, ""},
        SettingCase{"StyleInTheWrongCase", true, "Notch", settings::OverlayPosition::Bottom,
                    settings::RecordingOverlayStyle::Compact,
                    "Invalid recording overlay style 'Notch', defaulting to compact"},
        SettingCase{"PositionTop", false, "top", settings::OverlayPosition::Top,
                    settings::RecordingOverlayStyle::Compact, ""},
        SettingCase{"PositionNoneKeepsRefreshing", false, "none", settings::OverlayPosition::None,
                    settings::RecordingOverlayStyle::Compact, ""},
        SettingCase{"PositionUnknown", false, "left", settings::OverlayPosition::Bottom,
                    settings::RecordingOverlayStyle::Compact,
                    "Invalid overlay position 'left', defaulting to bottom"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::overlay
