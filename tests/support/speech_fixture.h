#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::test {

// Recorded human speech of pocketsphinx-testdata: "go forward ten meters", 16 kHz 16-bit mono.
inline constexpr const char* kGoForwardRecording =
    "/usr/share/pocketsphinx/test/data/goforward.raw";
inline constexpr const char* kGoForwardText = "go forward ten meters";

// How espeak-ng speaks the text and how sox writes it.
struct SpeechOptions {
    std::string voice = "en-us";
    int words_per_minute = 130;
    int sample_rate = 16000;
    int channels = 1;
    int bits = 16;
    std::string encoding = "signed-integer";  // sox -e: signed-integer, floating-point, ...
    std::string file_type = "wav";            // sox -t: wav, raw, flac, ...
    double pad_before_seconds = 0.0;          // silence around the speech
    double pad_after_seconds = 0.0;
};

// A recording of `text`, made once per text and options and cached in the build folder.
std::filesystem::path speech_file(std::string_view text, const SpeechOptions& options = {});

// The same recording as mono float samples in [-1, 1] at the options' sample rate (the
// channels, bits, encoding and file type of `options` are ignored).
std::vector<float> speech_samples(std::string_view text, SpeechOptions options = {});

}  // namespace wim_dax::test
