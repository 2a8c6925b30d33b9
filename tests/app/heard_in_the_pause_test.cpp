// A held dictation with a downloaded Whisper row is heard while it is spoken, as the built-in
// recogniser's is: its utterances are decoded in the speaker's pauses, prompted with the user's
// words, so that the text follows the release as soon, with the words of the whole recording.
// TIMED_WIM_DAX_BINARY runs the optimised build (scripts/bench-builtin.sh), where the time from
// release to text is held to the built-in's goal; the test build only prints it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_desktop.h"
#include "placed_whisper.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Seconds = std::chrono::duration<double>;

constexpr int kDictations = 3;
constexpr double kReleaseGoal = 0.5;
constexpr const char* kHeardInThePause = "The dictation's end was heard in the pause before it";

class HeardInThePause : public test::DictationDesktopTest {
protected:
    // Whisper Base as the selected row, the user's own words among its hints, warmed up.
    void launch_with_base_row() {
        ASSERT_NO_FATAL_FAILURE(test::place_model(data_dir(), "base"));
        launch_app([](Json& s) {
            test::select_whisper(s, "base");
            s["custom_words"] = Json::array({"Kennedy"});
        });
        ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", 60s))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
        ASSERT_TRUE(app_->wait_for_output("Warmed up model base in", 120s)) << app_->output();
    }
};

TEST_F(HeardInThePause, AWhisperRowsDictationIsWordForWordSoonAfterTheRelease) {
    ASSERT_NO_FATAL_FAILURE(launch_with_base_row());
    std::vector<double> times;
    for (int id = 1; id <= kDictations; ++id) {
        SCOPED_TRACE(fmt::format("dictation {}", id));
        test::GtkEntryWindow entry;
        ASSERT_TRUE(entry.ready()) << entry.output();
        const auto released = hold_shortcut_while_playing(test::jfk_recording());
        // Timed to the text in the entry, as the person sees it: the paste's log line comes
        // after the Ctrl held 100 ms past the V.
        ASSERT_TRUE(entry.changed(120s)) << entry.output() << app_->output();
        times.push_back(Seconds(std::chrono::steady_clock::now() - released).count());
        ASSERT_TRUE(app_->wait_for_output("Text pasted successfully", 10s, id)) << app_->output();
        const auto text = entry.close();
        ASSERT_TRUE(text) << entry.output();
        EXPECT_EQ(cli::regression::normalize_for_match(*text), test::kJfkSentence) << *text;
    }
    EXPECT_EQ(app_->occurrences("The Whisper row base hears the dictation in the speaker's pauses"),
              static_cast<std::size_t>(kDictations))
        << app_->output();
    const std::size_t in_the_pause = app_->occurrences(kHeardInThePause);
    std::cout << fmt::format(
        "Whisper Base row, jfk.wav: release to text in the entry {:.2f}, {:.2f} and {:.2f} s (goal "
        "{:.1f} s in "
        "the optimised build); {} of {} ends heard in the pause before the release\n",
        times[0], times[1], times[2], kReleaseGoal, in_the_pause, kDictations);
    if (optimised_) {
        // The end is heard ahead only once the voice gate has let go of the last words, which
        // the recording's closing crowd noise can delay past a release 0.3 s after it; the
        // release then waits for one decode, which the time goal still covers.
        EXPECT_GE(in_the_pause, 1u) << app_->output();
        for (const double took : times) {
            EXPECT_LE(took, kReleaseGoal) << app_->output();
        }
    }
}

}  // namespace
}  // namespace wim_dax::app
