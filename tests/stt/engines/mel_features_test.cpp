/*
 * Checks the log-mel features of the SenseVoice and GigaAM settings, from whole frames down to
 * single filter weights. Samples are cut into windows, turned into a power spectrum, weighted by
 * triangular filters and put on a log scale, which leaves one row per frame and one column per
 * band. Silence and pure tones are used because their results can be worked out by hand. The
 * filter bank and the windows are also tested alone, so a fault in them can be told from one in
 * the framing.
 */
#include "stt/engines/mel_features.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "stt/engines/best_index.h"

namespace wim_dax::stt::engines {
namespace {

// A sine at 16 kHz sampling; hz should stay below 8000, half that rate, or it shows up at another
// frequency.
std::vector<float> tone(std::size_t count, float hz, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * i / 16000.0f);
    }
    return samples;
}

TEST(MelFeatures, FrameCountsAtTheBoundaryLengths) {
    MelConfig unsnipped = sense_voice_mel_config(true);
    // Without snipping, the hop alone sets the count, rounded up: 161 / 160 gives 2 and 1 / 160
    // gives 1.
    unsnipped.snip_edges = false;
    const struct {
        const char* name;
        MelConfig config;
        std::size_t samples;
        // With snipping it is 1 + (samples - window) / 160, rounded down, and 0 below one window.
        // SenseVoice's window is 400 samples, so 1360 give 1 + 960 / 160 = 7; GigaAM's is 320.
        std::size_t rows;
    } cases[] = {
        {"SenseVoice 399", sense_voice_mel_config(false), 399, 0},
        {"SenseVoice 400", sense_voice_mel_config(false), 400, 1},
        {"SenseVoice 559", sense_voice_mel_config(false), 559, 1},
        {"SenseVoice 560", sense_voice_mel_config(false), 560, 2},
        {"SenseVoice 1360", sense_voice_mel_config(false), 1360, 7},
        {"GigaAM 319", gigaam_mel_config(), 319, 0},
        {"GigaAM 320", gigaam_mel_config(), 320, 1},
        {"GigaAM 479", gigaam_mel_config(), 479, 1},
        {"GigaAM 480", gigaam_mel_config(), 480, 2},
        {"filter bank without snipping rounds up", unsnipped, 161, 2},
        {"filter bank without snipping, short input", unsnipped, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples(c.samples, 0.1f);
        const FeatureMatrix features = compute_mel_features(samples, c.config);
        EXPECT_EQ(features.rows, c.rows);
        // The width is kept even with no rows, so callers can rely on it.
        EXPECT_EQ(features.cols, c.config.n_mels);
        EXPECT_EQ(features.values.size(), c.rows * c.config.n_mels);
    }
}

TEST(MelFeatures, SilenceSitsOnEachModesFloor) {
    const std::vector<float> silence(800, 0.0f);
    const struct {
        const char* name;
        MelConfig config;
        // Zero power has no finite logarithm, so each mode has a floor that keeps the values
        // finite.
        float floor;
    } cases[] = {
        {"filter bank", sense_voice_mel_config(false), -23.02585f},
        {"spectrogram", gigaam_mel_config(), -20.723266f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FeatureMatrix features = compute_mel_features(silence, c.config);
        // Without a row the loop below would pass having checked nothing.
        ASSERT_GT(features.rows, 0u);
        for (const float value : features.values) {
            ASSERT_NEAR(value, c.floor, 1e-5f);
        }
    }
}

TEST(MelFeatures, UnnormalisedSamplesAreScaledByFullScale) {
    const auto samples = tone(1600, 1000.0f, 0.5f);
    const auto scaled = compute_mel_features(samples, sense_voice_mel_config(false));
    const auto plain = compute_mel_features(samples, sense_voice_mel_config(true));
    ASSERT_EQ(scaled.values.size(), plain.values.size());
    // Power grows with the square of 32768; bands near the tone are far above both floors.
    const float expected = 2.0f * std::log(32768.0f);
    for (std::size_t r = 0; r < scaled.rows; ++r) {
        for (std::size_t band = 24; band < 31; ++band) {
            EXPECT_NEAR(scaled.at(r, band) - plain.at(r, band), expected, 1e-3f);
        }
    }
}

TEST(MelFeatures, ToneLandsInTheBandCentredOnIt) {
    const auto samples = tone(4000, 1000.0f, 0.3f);
    const struct {
        const char* name;
        MelConfig config;
        std::size_t band;  // the band whose centre is nearest 1000 Hz
    } cases[] = {
        {"SenseVoice", sense_voice_mel_config(true), 27},
        {"GigaAM", gigaam_mel_config(), 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FeatureMatrix features = compute_mel_features(samples, c.config);
        // Makes sure there are several frames to check: 4000 samples give 23 for SenseVoice and 24
        // for GigaAM.
        ASSERT_GT(features.rows, 3u);
        for (std::size_t r = 0; r < features.rows; ++r) {
            EXPECT_EQ(first_best_index(features.row(r)), c.band) << "frame " << r;
        }
    }
}

TEST(MelFeatures, FilterTrianglesSitOnUnroundedBinPositions) {
    // SenseVoice's first band runs over bins 0.64, 1.36, 2.10; GigaAM's over 0, 0.553, 1.129.
    const FeatureMatrix sense_voice = mel_filterbank(80, 512, 16000, 20.0f, 8000.0f);
    ASSERT_EQ(sense_voice.rows, 80u);
    ASSERT_EQ(sense_voice.cols, 257u);
    EXPECT_EQ(sense_voice.at(0, 0), 0.0f);
    // A bin is 16000 / 512 = 31.25 Hz, so the band starts at 20 / 31.25 = 0.64. Bin 1 is on the
    // rising side, (1 - 0.64) / (1.36 - 0.64) = 0.5, and bin 2 on the falling side, (2.10 - 2) /
    // (2.10 - 1.36), about 0.14. Edges rounded to whole bins would lose these fractions.
    EXPECT_NEAR(sense_voice.at(0, 1), 0.50014f, 1e-4f);
    EXPECT_NEAR(sense_voice.at(0, 2), 0.13754f, 1e-4f);
    EXPECT_EQ(sense_voice.at(0, 3), 0.0f);
    // The last band ends at 8000 Hz, exactly bin 256, so its weight there is zero but for
    // rounding.
    EXPECT_NEAR(sense_voice.at(79, 256), 0.0f, 1e-3f);

    const FeatureMatrix gigaam = mel_filterbank(64, 320, 16000, 0.0f, 8000.0f);
    ASSERT_EQ(gigaam.cols, 161u);
    EXPECT_EQ(gigaam.at(0, 0), 0.0f);
    // Bins are 50 Hz wide here and the peak lies before bin 1, so the weight is on the falling
    // side: (1.129 - 1) / (1.129 - 0.553), about 0.224.
    EXPECT_NEAR(gigaam.at(0, 1), 0.22376f, 1e-4f);
    EXPECT_EQ(gigaam.at(0, 2), 0.0f);
}

TEST(MelFeatures, WindowsAreSymmetricHammingAndPeriodicHann) {
    const auto hamming = make_window(WindowKind::Hamming, 400);
    EXPECT_NEAR(hamming[0], 0.08f, 1e-6f);
    // Symmetric means sample i equals sample 399 - i, so both ends are 0.08 and 100 pairs with
    // 299.
    EXPECT_NEAR(hamming[399], 0.08f, 1e-6f);
    EXPECT_NEAR(hamming[100], hamming[299], 1e-6f);
    const auto hann = make_window(WindowKind::Hann, 320);
    EXPECT_EQ(hann[0], 0.0f);
    // Periodic means the cycle is 320 long, not 319: the peak falls exactly on 160, sample 1 pairs
    // with 319, and the closing zero is left out.
    EXPECT_NEAR(hann[160], 1.0f, 1e-6f);
    EXPECT_NEAR(hann[80], 0.5f, 1e-6f);
    EXPECT_NEAR(hann[1], hann[319], 1e-6f);
}

}  // namespace
}  // namespace wim_dax::stt::engines
