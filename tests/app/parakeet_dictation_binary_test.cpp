// A held dictation with Parakeet V3 as a user gets it: the row downloaded through the models
// page's command from a hub on 127.0.0.1 that serves NVIDIA's checkpoint from the fixture cache,
// made into the engine's own file by the program, then jfk.wav played into the microphone while
// Ctrl+Alt+Space is held lands word for word in a focused GTK entry, heard in the speaker's pauses
// while it is spoken; in the optimised build its text follows the release within the goal.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_desktop.h"
#include "models/hub_checkpoint_source.h"
#include "page_download.h"
#include "placed_whisper.h"
#include "support/gtk_entry_window.h"
#include "support/parakeet_checkpoint.h"
#include "support/real_voice.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kRow = "parakeet-tdt-0.6b-v3";
// From the release to the text, in the optimised build (scripts/bench-builtin.sh).
constexpr double kReleaseGoal = 0.6;

class ParakeetDictation : public test::DictationDesktopTest {};

TEST_F(ParakeetDictation, AHeldDictationLandsInTheFocusedEntry) {
    test::PinnedHubServer hub(models::hub_checkpoint_source(kRow)->checkpoint,
                              test::parakeet_hub_files());
    home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    const auto run = test::download_through_the_page(home_, kRow);
    ASSERT_EQ(run.result.value("status", ""), "ok") << run.result.dump();

    launch_app([](Json& s) {
        s["selected_model"] = kRow;
        s["selected_language"] = "en";
    });
    ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", 60s)) << app_->output();
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    // The model loads after the start; the user speaks once it is ready.
    ASSERT_TRUE(app_->wait_for_output(fmt::format("Warmed up model {} in", kRow), 300s))
        << app_->output();

    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    const auto released = hold_shortcut_while_playing(test::jfk_recording());
    ASSERT_TRUE(app_->wait_for_output("Text pasted successfully", 300s)) << app_->output();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - released;
    EXPECT_EQ(app_->occurrences(fmt::format(
                  "The Parakeet row {} hears the dictation in the speaker's pauses", kRow)),
              1u)
        << app_->output();
    EXPECT_EQ(app_->occurrences("heard while it was spoken"), 1u) << app_->output();
    EXPECT_TRUE(entry.changed(10s)) << entry.output();
    const auto text = entry.close();
    ASSERT_TRUE(text) << entry.output();
    std::cout << fmt::format(
        "Parakeet V3 held dictation of jfk.wav, text {:.2f} s after the release: \"{}\"\n",
        took.count(), *text);
    EXPECT_EQ(cli::regression::normalize_for_match(*text), test::kJfkSentence) << *text;
    if (optimised_) {
        EXPECT_LE(took.count(), kReleaseGoal) << app_->output();
    }
}

}  // namespace
}  // namespace wim_dax::app
