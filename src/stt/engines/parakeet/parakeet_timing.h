#pragma once

// Timed words and sentence-like segments from the tokens a Parakeet model emitted.

#include <span>
#include <string>
#include <vector>

#include "stt/engines/transcription_result.h"

namespace wim_dax::stt::engines::parakeet {

struct TokenTiming {
    std::string text;  // a leading space (or U+2581) starts a word
    float start = 0.0f;
    float end = 0.0f;
    bool is_blank = false;  // empty or only white space
};

struct WordTiming {
    std::string text;  // trimmed, never empty
    float start = 0.0f;
    float end = 0.0f;
};

// timestamps[i] is the start of tokens[i]; each token ends where the next starts, the last
// 50 ms after its start.
std::vector<TokenTiming> build_token_timings(std::span<const float> timestamps,
                                             std::span<const std::string> tokens);
std::vector<WordTiming> group_words(std::span<const TokenTiming> tokens);
// A segment closes after a word holding '.', '!' or '?' anywhere, and after the last word.
std::vector<TranscriptionSegment> group_segments(std::span<const WordTiming> words);

std::vector<TranscriptionSegment> build_parakeet_segments(std::span<const float> timestamps,
                                                          std::span<const std::string> tokens);

}  // namespace wim_dax::stt::engines::parakeet
