#pragma once

// A 440 Hz tone (or another recording) that paplay plays into the "test" sink of a PulseDaemon,
// for tests that record what the sound server hears.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/fixture_cache.h"
#include "support/microphone_playback.h"
#include "support/process.h"

namespace wim_dax::test {

// 30 s of a sine at half scale, stereo at 48 kHz.
inline std::filesystem::path tone_file(int frequency = 440) {
    const auto hertz = std::to_string(frequency);
    return cached_fixture("meeting", "sine-" + hertz + "-30s", ".wav", [&](const auto& path) {
        const auto made =
            run_process({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "-t", "wav",
                         path.string(), "synth", "30", "sine", hertz, "vol", "0.5"});
        ASSERT_EQ(made.exit_code, 0) << made.output;
    });
}

// Playback streams on the server.
inline std::size_t sink_input_count() {
    const auto listed = run_process({"pactl", "list", "short", "sink-inputs"});
    return listed.exit_code == 0 ? std::ranges::count(listed.output, '\n') : 0;
}

// paplay playing the tone, or `file`, into "test".
class PlayingTone {
public:
    // `process_id`: the program the stream claims to come from, instead of paplay.
    explicit PlayingTone(std::optional<pid_t> process_id = std::nullopt,
                         const std::filesystem::path& file = tone_file())
        : player_(arguments(process_id, file)) {}

    // Whether its stream reached the server within half a minute, as one of `streams`.
    bool wait_until_playing(std::size_t streams = 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sink_input_count() < streams) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    pid_t pid() const { return player_.pid(); }
    BackgroundProcess& process() { return player_; }

private:
    static std::vector<std::string> arguments(std::optional<pid_t> process_id,
                                              const std::filesystem::path& file) {
        std::vector<std::string> extra;
        if (process_id) {
            extra.push_back("--property=application.process.id=" + std::to_string(*process_id));
        }
        return microphone_playback(file, extra);
    }

    BackgroundProcess player_;
};

}  // namespace wim_dax::test
