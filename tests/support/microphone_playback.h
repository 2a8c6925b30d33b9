#pragma once

// Speech played into the test microphone as a microphone delivers it: in real time, a few
// milliseconds at a time. paplay's default latency lets the null sink render up to 2 s at once,
// which a capture stream that connects a moment later never hears.

#include <filesystem>
#include <string>
#include <vector>

namespace wim_dax::test {

// The latency every recording played into "test" asks for.
inline constexpr int kMicrophoneLatencyMs = 20;

// paplay's arguments for `file` into the sink `device` in real time; `extra` goes before the file.
inline std::vector<std::string> microphone_playback(const std::filesystem::path& file,
                                                    std::vector<std::string> extra = {},
                                                    const std::string& device = "test") {
    std::vector<std::string> argv = {"paplay", "--device=" + device,
                                     "--latency-msec=" + std::to_string(kMicrophoneLatencyMs)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(file.string());
    return argv;
}

// pacat's arguments for raw 16 kHz mono s16 `file` into "test" in real time.
inline std::vector<std::string> microphone_raw_playback(const std::filesystem::path& file) {
    return {"pacat",         "--playback",
            "--raw",         "--format=s16le",
            "--rate=16000",  "--channels=1",
            "--device=test", "--latency-msec=" + std::to_string(kMicrophoneLatencyMs),
            file.string()};
}

}  // namespace wim_dax::test
