// Held dictations through the built-in recogniser of sentences with long stretches of a quiet
// room around them: Whisper writes "[BLANK_AUDIO]" and the like for the silence, and none of it
// may reach the pasted text or the history.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builtin_recogniser_desktop.h"
#include "cli/regression/regression_metrics.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using cli::regression::normalize_for_match;

constexpr double kSentence = 0;  // in a piece list: jfk.wav; anything else: seconds of quiet

struct Held {
    const char* name;
    std::vector<double> pieces;
};

// The pieces one after the other, each quiet one a room's faint noise.
fs::path recording_of(const fs::path& dir, const Held& held) {
    std::vector<std::string> command{"sox"};
    int quiet = 0;
    for (const double piece : held.pieces) {
        if (piece == kSentence) {
            command.push_back(WIM_DAX_JFK_RECORDING);
            continue;
        }
        const fs::path noise = dir / ("quiet-" + std::to_string(quiet++) + ".wav");
        const auto made =
            test::run_process({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", noise.string(),
                               "synth", std::to_string(piece), "pinknoise", "vol", "0.002"});
        EXPECT_EQ(made.exit_code, 0) << made.output;
        command.push_back(noise.string());
    }
    command.push_back((dir / "held.wav").string());
    const auto joined = test::run_process(command);
    EXPECT_EQ(joined.exit_code, 0) << joined.output;
    return command.back();
}

std::string sentences(const Held& held) {
    std::string words;
    for (const double piece : held.pieces) {
        if (piece == kSentence) {
            words += (words.empty() ? "" : " ") + std::string(test::kJfkWords);
        }
    }
    return words;
}

using SilenceMarkers = test::BuiltinRecogniserDesktop;

TEST_F(SilenceMarkers, SentencesHeldThroughLongSilencePasteExactlyTheSentences) {
    const std::vector<Held> all = {
        {"a sentence, then 40 s of silence", {kSentence, 40}},
        {"silence before and between sentences", {8, kSentence, 20, kSentence}},
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        const std::string text = dictate(recording_of(home_.root(), all[i]));
        EXPECT_EQ(normalize_for_match(text), sentences(all[i])) << text;
        EXPECT_EQ(text.find_first_of("[(*"), std::string::npos) << text;
        ASSERT_TRUE(app_->wait_for_output(
            "Saved transcription to history (id=" + std::to_string(i + 1) + ")", test::kLogWait))
            << app_->output();
        const auto rows = test::history_rows(data_dir() / "history.db");
        ASSERT_EQ(rows.size(), i + 1);
        const std::string& stored = rows.back().transcription_text;
        EXPECT_EQ(stored.find_first_of("[(*"), std::string::npos) << stored;
        EXPECT_EQ(normalize_for_match(stored), sentences(all[i]));
    }
}

}  // namespace
}  // namespace wim_dax::app
