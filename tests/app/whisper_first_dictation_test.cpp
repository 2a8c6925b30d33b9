// The first held dictation after a start with Whisper on OpenAI's real weights takes no longer
// than the next ones: what the engine sets up on its first run is done once the model loads.
// It times the program, so it runs with the suite's other timed tests, alone. The times are a
// goal of the optimised build that scripts/bench-builtin.sh gives as TIMED_WIM_DAX_BINARY; the
// test build prints them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "placed_whisper.h"
#include "support/background_process.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The milliseconds of each "Transcription completed in" line so far.
std::vector<long> transcription_times(const std::string& output) {
    static const std::regex line(R"(Transcription completed in (\d+)ms)");
    std::vector<long> times;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it)
        times.push_back(std::stol((*it)[1]));
    return times;
}

class WhisperFirstDictation : public test::DictationDesktopTest {};

TEST_F(WhisperFirstDictation, ComesAfterTheModelIsWarmedUp) {
    ASSERT_NO_FATAL_FAILURE(test::place_model(data_dir(), "base"));
    launch_app([](Json& s) { test::select_whisper(s, "base"); });
    ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", test::kLogWait))
        << app_->output();
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    // The model loads after the start; the user speaks once it is ready.
    ASSERT_TRUE(app_->wait_for_output("Warmed up model base in", 120s)) << app_->output();
    for (int id = 1; id <= 3; ++id) {
        hold_shortcut_while_playing(test::jfk_recording());
        ASSERT_TRUE(
            app_->wait_for_output(fmt::format("Saved transcription to history (id={})", id), 120s))
            << app_->output();
    }
    const auto times = transcription_times(app_->output());
    ASSERT_EQ(times.size(), 3u) << app_->output();
    std::cout << fmt::format("jfk.wav with Whisper Base: first {} ms, then {} and {} ms\n",
                             times[0], times[1], times[2]);
    if (!optimised_) {
        return;
    }
    // Without the warm-up the first run took 2.7 times the next ones in the optimised build.
    EXPECT_LE(static_cast<double>(times[0]),
              1.5 * static_cast<double>(std::max(times[1], times[2])));
}

}  // namespace
}  // namespace wim_dax::app
