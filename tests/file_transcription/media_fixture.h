#pragma once

// Speech files in the container formats users bring, made from one espeak-ng recording by the
// ffmpeg program.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/speech_fixture.h"

namespace wim_dax::file_transcription::testing {

inline constexpr std::string_view kSpokenText = "the quick brown fox jumps over the lazy dog";

// `extra` arguments go before the output name (codec choices, "-vn", a video source, ...).
inline std::filesystem::path ffmpeg_convert(const std::filesystem::path& source,
                                            const std::filesystem::path& target,
                                            std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y",           "-loglevel",
                                  "error",  "-i",       source.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(target.string());
    const auto run = test::run_process(argv);
    if (run.exit_code != 0) {
        throw std::runtime_error("ffmpeg failed: " + run.output);
    }
    return target;
}

// One second of black picture and no sound track.
inline void silent_video(const std::filesystem::path& target) {
    const auto run =
        test::run_process({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           "color=c=black:s=32x32:d=1", "-c:v", "ffv1", target.string()});
    if (run.exit_code != 0) {
        throw std::runtime_error("ffmpeg failed: " + run.output);
    }
}

inline std::filesystem::path speech_wav() {
    return test::speech_file(kSpokenText);
}

}  // namespace wim_dax::file_transcription::testing
