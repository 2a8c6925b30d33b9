#pragma once

// Minutes of real speech whose words are known: jfk.wav, five readings of a novel and a
// spoken card, one after another, over and over. Speech without long pauses, so that a long
// recording is heard across many seams.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wim_dax::test {

struct Reading {
    std::filesystem::path wav;
    std::string text;  // lower case, as its transcription spells it
};

// The recordings of one round, in order; all are 16 kHz mono.
const std::vector<Reading>& readings();

struct LongReading {
    std::vector<float> samples;  // at 16 kHz
    std::string text;
};

// Whole rounds, as many as reach `seconds`; throws when a recording cannot be read.
LongReading long_reading(double seconds);

}  // namespace wim_dax::test
