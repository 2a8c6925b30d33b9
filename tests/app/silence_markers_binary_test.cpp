// A held dictation through the built-in recogniser of a sentence and then 40 s of a quiet room
// before the release: Whisper writes "[BLANK_AUDIO]" and the like for the silence, and none of
// it may reach the pasted text or the history.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "builtin_recogniser_desktop.h"
#include "cli/regression/regression_metrics.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using cli::regression::normalize_for_match;

// jfk.wav, then 40 s of a room's faint noise.
fs::path sentence_then_silence(const fs::path& dir) {
    const fs::path quiet = dir / "quiet.wav";
    const fs::path joined = dir / "sentence-then-silence.wav";
    const auto noise =
        test::run_process({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", quiet.string(),
                           "synth", "40", "pinknoise", "vol", "0.002"});
    EXPECT_EQ(noise.exit_code, 0) << noise.output;
    const auto made =
        test::run_process({"sox", WIM_DAX_JFK_RECORDING, quiet.string(), joined.string()});
    EXPECT_EQ(made.exit_code, 0) << made.output;
    return joined;
}

using SilenceMarkers = test::BuiltinRecogniserDesktop;

TEST_F(SilenceMarkers, ASentenceHeldThroughLongSilencePastesExactlyTheSentence) {
    const fs::path recording = sentence_then_silence(home_.root());
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::string text = dictate(recording);
    EXPECT_EQ(normalize_for_match(text), test::kJfkWords) << text;
    EXPECT_EQ(text.find_first_of("[(*"), std::string::npos) << text;
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().transcription_text.find_first_of("[(*"), std::string::npos)
        << rows.front().transcription_text;
    EXPECT_EQ(normalize_for_match(rows.front().transcription_text), test::kJfkWords);
}

}  // namespace
}  // namespace wim_dax::app
