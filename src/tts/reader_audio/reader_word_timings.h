#pragma once

// The length of a cached unit and one time span per word: from the unit's word-timing file when
// it fits the text, else estimated from the words' lengths and punctuation.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::tts::reader_audio {

struct ReaderWordTiming {
    std::string text;
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    bool operator==(const ReaderWordTiming&) const = default;
};

struct ReaderWordTimings {
    std::vector<ReaderWordTiming> words;
    bool aligned = false;
};

// From the WAV header; 0 when it cannot be read.
std::uint32_t reader_unit_duration_ms(const std::filesystem::path& wav);

// `<name>.words.json` beside `<name>.wav`.
std::filesystem::path reader_word_file_path(const std::filesystem::path& wav);

// The text's words, split at Unicode white space.
std::vector<std::string> reader_unit_words(std::string_view text);

ReaderWordTimings reader_word_timings(const std::filesystem::path& wav, std::string_view text,
                                      std::uint32_t duration_ms);

}  // namespace wim_dax::tts::reader_audio
