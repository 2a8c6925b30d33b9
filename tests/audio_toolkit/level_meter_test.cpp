/*
 * Feeds the level meter zeros, constants and pure tones and checks the sixteen-band vectors it
 * passes to a callback. The meter gathers samples across calls into windows of 512 and turns the
 * spectrum of a window into one level from 0 to 1 per band. A small recorder keeps the vectors, so
 * tests can check how many came as well as what they hold.
 */
#include "audio_toolkit/level_meter.h"

#include <cmath>

#include <gtest/gtest.h>

#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using Bands = std::array<LevelMeter::Band, LevelMeter::kBands>;

// Calls the meter chunk by chunk and keeps every vector it hands out.
struct Levels {
    LevelCallback callback() {
        // The lambda holds `this`, so the recorder must stay alive and in place while the callback
        // is in use.
        return [this](std::vector<float> v) { vectors.push_back(std::move(v)); };
    }
    std::vector<std::vector<float>> vectors;
};

TEST(LevelMeter, BandsCoverFourHundredToFourThousandHertz) {
    struct Case {
        std::uint32_t rate;
        Bands bands;
    };
    // Bands are half-open bin ranges whose edges fit 400 + 3600 * (i / 16)^2 Hz, rounded down to a
    // bin. At 16 kHz a bin is 31.25 Hz, so edge 4, at 625 Hz, is bin 20. Where both edges fall in
    // the same bin the band still gets one bin, which is why the low bands at 48 kHz repeat {4,
    // 5}.
    const Case cases[] = {
        {16000,
         {{{12, 13},
           {13, 14},
           {14, 16},
           {16, 20},
           {20, 24},
           {24, 29},
           {29, 34},
           {34, 41},
           {41, 49},
           {49, 57},
           {57, 67},
           {67, 77},
           {77, 88},
           {88, 101},
           {101, 114},
           {114, 128}}}},
        {44100,
         {{{4, 5},
           {4, 5},
           {5, 6},
           {6, 7},
           {7, 8},
           {8, 10},
           {10, 12},
           {12, 15},
           {15, 17},
           {17, 20},
           {20, 24},
           {24, 28},
           {28, 32},
           {32, 36},
           {36, 41},
           {41, 46}}}},
        {48000,
         {{{4, 5},
           {4, 5},
           {4, 5},
           {5, 6},
           {6, 8},
           {8, 9},
           {9, 11},
           {11, 13},
           {13, 16},
           {16, 19},
           {19, 22},
           {22, 25},
           {25, 29},
           {29, 33},
           {33, 38},
           {38, 42}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(level_bands(c.rate), c.bands) << c.rate << " Hz";
    }
    EXPECT_EQ(level_bands(8000).back(), (LevelMeter::Band{228, 256})) << "capped at Nyquist";
}

TEST(LevelMeter, SilenceAndDirectCurrentShowNothing) {
    // Under a periodic Hann window a constant reaches bins 0 and 1 only, while the lowest band at
    // 16 kHz starts at bin 12.
    for (const float level : {0.0f, 0.7f, -0.3f}) {
        LevelMeter meter(16000);
        Levels levels;
        meter.push_chunk(std::vector<float>(1024, level), levels.callback());
        ASSERT_EQ(levels.vectors.size(), 1u);
        EXPECT_EQ(levels.vectors[0], std::vector<float>(16, 0.0f)) << "constant " << level;
    }
}

TEST(LevelMeter, OneVectorPerWindowAndTheRestIsDropped) {
    LevelMeter meter(16000);
    Levels levels;
    const auto callback = levels.callback();
    const std::vector<float> chunk(100, 0.0f);
    // The sixth chunk brings the count to 600: one vector comes out and the 88 samples beyond the
    // window are dropped. Were they kept, the second vector would come with chunk 11 instead of
    // 12.
    for (int i = 1; i <= 12; ++i) {
        meter.push_chunk(chunk, callback);
        EXPECT_EQ(levels.vectors.size(), static_cast<std::size_t>(i / 6)) << "after chunk " << i;
    }
    // A 1024-sample chunk makes exactly one vector.
    meter.push_chunk(std::vector<float>(1024, 0.0f), callback);
    EXPECT_EQ(levels.vectors.size(), 3u);
    meter.push_chunk(std::vector<float>(1024, 0.0f), nullptr);  // no callback: dropped
}

TEST(LevelMeter, ClearForgetsGatheredSamples) {
    LevelMeter meter(16000);
    Levels levels;
    // The 500 and 100 samples would together fill a window of 512 if the first batch survived.
    meter.push_chunk(std::vector<float>(500, 0.0f), levels.callback());
    meter.clear();
    meter.push_chunk(std::vector<float>(100, 0.0f), levels.callback());
    EXPECT_TRUE(levels.vectors.empty());
}

// The lowest band at 16 kHz reads bin 12 alone, so a tone centred on that bin sets its dB value
// exactly: 20 log10(A / 4) for amplitude A under the periodic Hann window.
TEST(LevelMeter, BandLevelFollowsTheDecibelScale) {
    struct Case {
        double db;
        float level;
    };
    for (const Case c :
         {Case{-56.0, 0.0f}, Case{-31.5, std::pow(0.65f, 0.7f)}, Case{-18.0, 1.0f}}) {
        // Solves the formula above for A: -31.5 dB needs an amplitude of about 0.106 and should
        // read about 0.74.
        const float amplitude = static_cast<float>(4.0 * std::pow(10.0, c.db / 20.0));
        LevelMeter meter(16000);
        Levels levels;
        meter.push_chunk(audio_test::tone(375.0, 512.0 / 16000, 16000, amplitude),
                         levels.callback());
        ASSERT_EQ(levels.vectors.size(), 1u);
        EXPECT_NEAR(levels.vectors[0][0], c.level, 2e-3) << c.db << " dB";
    }
}

TEST(LevelMeter, ToneLightsItsOwnBand) {
    LevelMeter meter(44100);
    Levels levels;
    // Amplitude 0.05 gives at most about -38 dB, well below the top of the scale. A louder tone
    // could drive neighbouring bands to 1 as well, and max_element would then pick the first of
    // them.
    meter.push_chunk(audio_test::tone(2000.0, 1024.0 / 44100, 44100, 0.05f), levels.callback());
    ASSERT_EQ(levels.vectors.size(), 1u);
    const auto& v = levels.vectors[0];
    // 2000 Hz is bin 23.2 at 44.1 kHz: band 10 reads bins 20 to 23.
    const auto loudest = std::max_element(v.begin(), v.end()) - v.begin();
    EXPECT_EQ(loudest, 10);
    EXPECT_LT(v[0], 0.2f);
    EXPECT_LT(v[15], 0.5f);
    for (const float x : v) {
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 1.0f);
    }
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
