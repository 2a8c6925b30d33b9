#pragma once

// Whisper models with OpenAI's real weights, and whisper.cpp itself, for tests that check what
// our Whisper hears. The model files are made once per build tree from the hub's checkpoints (see
// whisper_hub_to_ggml.py); whisper.cpp runs through its Python binding in a virtual environment
// installed once from a hash lock.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::test {

// A ggml file of `shape` ("tiny", "base", "small") in `type` ("f16", "q8_0", "q5_0").
std::expected<std::filesystem::path, std::string> real_whisper_model(std::string_view shape,
                                                                     std::string_view type);

struct WhisperCppSegment {
    long t0 = 0;  // hundredths of a second
    long t1 = 0;
    std::string text;
    std::vector<int> tokens;  // timestamp tokens included, the end of text not
};

struct WhisperCppRun {
    std::vector<WhisperCppSegment> segments;
    double seconds = 0;  // whisper_full alone
};

// whisper.cpp's greedy transcription at temperature 0 of a 16 kHz mono 16-bit WAV file.
std::expected<WhisperCppRun, std::string> whispercpp_transcribe(const std::filesystem::path& model,
                                                                const std::filesystem::path& wav,
                                                                bool timestamps, int threads);

}  // namespace wim_dax::test
