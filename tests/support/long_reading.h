#pragma once

// Minutes of real speech whose words are known: jfk.wav, five readings of a novel and a
// spoken card, one after another, over and over. Speech without long pauses, so that a long
// recording is heard across many seams.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::test {

struct Reading {
    std::filesystem::path wav;
    std::string text;  // lower case, as its transcription spells it
};

// The recordings of one round, in order; all are 16 kHz mono.
const std::vector<Reading>& readings();

struct TimedReading {
    double start = 0;  // seconds
    double end = 0;
    std::string text;
};

struct LongReading {
    std::vector<float> samples;  // at 16 kHz
    std::string text;
    std::vector<TimedReading> pieces;  // each recording's place and words
};

// Whole rounds, as many as reach `seconds`; throws when a recording cannot be read.
LongReading long_reading(double seconds);

// The same rounds as blocks of speech, each followed by a second of silence, as a talk or a
// dictated document has them.
LongReading long_reading_in_blocks(double seconds);

// The longest run of consecutive words of `reference` that `heard` lacks or has as other words,
// in a word-level alignment of the two (words as the word error rate splits them).
std::size_t longest_missing_run(std::string_view reference, std::string_view heard);

}  // namespace wim_dax::test
