// Which image the tray shows for each state and appearance, and what happens without one.
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "tray/tray_icon.h"
#include "tray_fixture.h"

namespace wim_dax {
namespace {

using tray::TrayIconState;

struct CandidateCase {
    TrayIconState state;
    bool light;
    std::vector<std::string> expected;

    // GoogleTest finds this by argument lookup and prints the first candidate in place of raw
    // bytes. It needs expected to hold at least one entry.
    friend void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.expected.front(); }
};

// Only the parameterised test uses this class; the plain tests below build a TrayFixture
// themselves.
class TrayIcon : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(TrayIcon, CandidatesStartWithTheFileOfTheStateThenTheFallbacks) {
    const CandidateCase& c = GetParam();
    EXPECT_EQ(tray::tray_icon_candidates(c.state, c.light), c.expected);
}

// The state's own file leads, with "_dark" in its name for the light appearance, then both idle
// images and the application icon. The fallbacks keep tray_idle.png ahead of its dark twin
// whatever the appearance, as the Transcribing case shows. Idle is already among the fallbacks and
// is not listed twice, so it has three entries where the other states have four.
INSTANTIATE_TEST_SUITE_P(
    States, TrayIcon,
    ::testing::Values(CandidateCase{TrayIconState::Idle,
                                    false,
                                    {"resources/tray_idle.png", "resources/tray_idle_dark.png",
                                     "icons/32x32.png"}},
                      CandidateCase{TrayIconState::Idle,
                                    true,
                                    {"resources/tray_idle_dark.png", "resources/tray_idle.png",
                                     "icons/32x32.png"}},
                      CandidateCase{TrayIconState::Recording,
                                    false,
                                    {"resources/tray_recording.png", "resources/tray_idle.png",
                                     "resources/tray_idle_dark.png", "icons/32x32.png"}},
                      CandidateCase{
                          TrayIconState::Transcribing,
                          true,
                          {"resources/tray_transcribing_dark.png", "resources/tray_idle.png",
                           "resources/tray_idle_dark.png", "icons/32x32.png"}}));

// The state is read back through a free function and not from the controller, and it is stored
// even when there is no host to show it.
TEST(TrayIcon, TheStateIsKeptWithoutATray) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts(false));
    test::LogCapture logs;
    controller.update_tray_icon(TrayIconState::Transcribing);
    EXPECT_EQ(tray::load_tray_state(), TrayIconState::Transcribing);
    // Counted before the second update, so the single message belongs to the first.
    EXPECT_EQ(logs.count(log::Level::Debug,
                         "Skipping tray icon update because no tray icon is registered"),
              1u);
    controller.update_tray_icon(TrayIconState::Idle);
    controller.set_tray_visibility(false);
    EXPECT_EQ(tray::load_tray_state(), TrayIconState::Idle);
    EXPECT_EQ(logs.count(log::Level::Warn, ""), 0u) << "no tray is no fault";
}

TEST(TrayIcon, TheLightAppearanceShowsTheDarkImageOfTheState) {
    tray::test::TrayFixture f;
    f.add_image("resources/tray_recording.png");
    f.add_image("resources/tray_recording_dark.png");
    tray::TrayController controller(f.parts());
    // The flag is flipped between two updates of the same state. The appearance is read anew each
    // time, and a repeated state is not skipped.
    f.light = true;
    controller.update_tray_icon(TrayIconState::Recording);
    f.light = false;
    controller.update_tray_icon(TrayIconState::Recording);
    EXPECT_EQ(f.host->icons,
              (std::vector<std::filesystem::path>{f.resources / "resources/tray_recording_dark.png",
                                                  f.resources / "resources/tray_recording.png"}));
    // One menu for each update, which also shows that constructing the controller sends none.
    EXPECT_EQ(f.host->menus.size(), 2u);
}

TEST(TrayIcon, AnUnreadableCandidateIsSkippedForTheNext) {
    tray::test::TrayFixture f;
    // The file exists but lacks the PNG signature, so the host refuses it for its content. The
    // idle images are absent as well, which makes the application icon the fourth candidate tried
    // and the only one set.
    test::write_file(f.resources / "resources/tray_transcribing.png", "not an image");
    f.add_image("icons/32x32.png");
    tray::TrayController controller(f.parts());
    test::LogCapture logs;
    controller.update_tray_icon(TrayIconState::Transcribing);
    EXPECT_EQ(f.host->icons, std::vector<std::filesystem::path>{f.resources / "icons/32x32.png"});
    // The warning carries the host's own error text at its end, so the wording in
    // RecordingTrayHost and here must change together.
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Tray icon candidate 'resources/tray_transcribing.png' unavailable: "
                         "failed to load resources/tray_transcribing.png: "
                         "Unrecognized image file format"),
              1u);
}

TEST(TrayIcon, WithEveryCandidateMissingTheIconStaysAndTheMenuIsRebuilt) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    // Started after the controller is built, so only the update's messages are counted.
    test::LogCapture logs;
    controller.update_tray_icon(TrayIconState::Recording);
    // A failed search leaves the present icon alone, as set_icon is never called, while the menu
    // still follows the new state.
    EXPECT_TRUE(f.host->icons.empty());
    ASSERT_EQ(f.host->menus.size(), 1u);
    EXPECT_EQ(f.host->menus[0].size(), 7u) << "the recording menu";
    EXPECT_EQ(logs.count(log::Level::Warn, "Unable to load any tray icon asset"), 1u);
    // One warning for each Recording candidate: its own image, the two idle images and the
    // application icon. The closing message is worded differently and counted on its own above.
    EXPECT_EQ(logs.count(log::Level::Warn, "Tray icon candidate"), 4u);
}

}  // namespace
}  // namespace wim_dax
