/*
 * Runs whole buffers through resampling and noise removal in one call and checks length, silence,
 * level and errors for both models. A helper unwraps the result and gives an empty vector on
 * failure, so a failed call is reported and the checks after it still have something to read.
 * Synthetic tones and seeded noise give exact expectations; the last test joins the pieces, from a
 * WAV file and a model name to a quieter recording.
 */
#include "audio_toolkit/offline_denoise.h"

#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "audio_toolkit/spectral_subtraction.h"
#include "audio_toolkit/wav_samples.h"
#include "support/speech_fixture.h"
#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

// Takes the signal by value, so the caller's samples stay as they were. The generator is seeded
// anew in each call, so equal lengths and amplitudes get the same noise.
std::vector<float> noisy(std::vector<float> signal, float amplitude) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-amplitude, amplitude);
    for (auto& x : signal) {
        x += spread(random);
    }
    return signal;
}

std::vector<float> clean(std::span<const float> samples, std::uint32_t in, std::uint32_t out,
                         EnhancementModel model, float strength = 0.75f) {
    auto result = resample_and_denoise_buffer(samples, in, out, model, strength);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(std::vector<float>{});
}

TEST(OfflineDenoise, StrengthSetsOverSubtractionAndFloor) {
    struct Case {
        float strength;
        float alpha;
        float floor;
    };
    // The expected figures follow two straight lines, 1 + 2s and 0.2 - 0.18s, with s held to 0..1
    // first. For 0.75 that is 2.5 and 0.2 - 0.135 = 0.065; -4 reads as 0 and 9 as 1.
    for (const Case c : {Case{0.0f, 1.0f, 0.2f}, Case{1.0f, 3.0f, 0.02f}, Case{0.75f, 2.5f, 0.065f},
                         Case{-4.0f, 1.0f, 0.2f}, Case{9.0f, 3.0f, 0.02f}}) {
        const auto s = spectral_strength(c.strength);
        EXPECT_FLOAT_EQ(s.over_subtraction, c.alpha) << c.strength;
        EXPECT_FLOAT_EQ(s.gain_floor, c.floor) << c.strength;
    }
}

TEST(OfflineDenoise, OutputLengthsFollowTheModel) {
    struct Case {
        const char* name;
        EnhancementModel model;
        std::uint32_t in;
        std::uint32_t out;
        std::size_t length;
        std::size_t expected_length;  // 0: a whole number of frames of `frame` near the duration
        std::size_t frame;
    };
    // The spectral model keeps the exact length at equal rates and otherwise gives whole 20 ms
    // frames, 320 samples at 16 kHz. The denoiser gives whole 30 ms frames even at equal rates:
    // 480 samples at 16 kHz, 720 at 24 kHz.
    const Case cases[] = {
        {"spectral, equal rates", EnhancementModel::Spectral, 16000, 16000, 5000, 5000, 0},
        {"spectral, too short to subtract", EnhancementModel::Spectral, 16000, 16000, 1000, 1000,
         0},
        // 1000 samples fill one padded 1024-sample chunk: about 371 samples, two 20 ms frames.
        {"spectral, short after resampling", EnhancementModel::Spectral, 44100, 16000, 1000, 640,
         0},
        {"spectral, resampled", EnhancementModel::Spectral, 44100, 16000, 44100, 0, 320},
        {"denoiser at 16 kHz", EnhancementModel::Rnnoise, 16000, 16000, 16000, 0, 480},
        {"denoiser to 24 kHz", EnhancementModel::Rnnoise, 44100, 24000, 44100, 0, 720},
    };
    for (const Case& c : cases) {
        const auto input =
            audio_test::tone(500.0, static_cast<double>(c.length) / c.in, c.in, 0.3f);
        const auto out = clean(input, c.in, c.out, c.model);
        if (c.expected_length != 0) {
            EXPECT_EQ(out.size(), c.expected_length) << c.name;
            continue;
        }
        // The input length carried over to the output rate: 44100 samples at 44.1 kHz become 24000
        // at 24 kHz. That is 33.3 frames of 720, and two frames of tolerance admit 32 to 35.
        const double duration = static_cast<double>(c.length) * c.out / c.in;
        EXPECT_EQ(out.size() % c.frame, 0u) << c.name;
        EXPECT_NEAR(static_cast<double>(out.size()), duration, 2.0 * c.frame) << c.name;
    }
}

TEST(OfflineDenoise, ShortSignalComesBackUnchanged) {
    const auto input = noisy(audio_test::tone(300.0, 0.05, 16000), 0.05f);
    // 0.05 s gives 800 samples. The guard keeps the test on the pass-through case, since a longer
    // input would be processed and could not be expected back bit for bit.
    ASSERT_LT(input.size(), 1024u);
    EXPECT_EQ(clean(input, 16000, 16000, EnhancementModel::Spectral), input);
}

TEST(OfflineDenoise, DigitalSilenceStaysSilent) {
    const auto out =
        clean(audio_test::silence(1.0, 16000), 16000, 16000, EnhancementModel::Spectral);
    ASSERT_EQ(out.size(), 16000u);
    // A gain computed as zero over zero would be NaN, which compares unequal to zero and so fails
    // here too.
    EXPECT_TRUE(std::ranges::all_of(out, [](float x) { return x == 0.0f; }));
}

TEST(OfflineDenoise, SpectralSubtractionRemovesASteadyWhistleAndKeepsTheTone) {
    // A steady 3 kHz whistle throughout; after half a second a 440 Hz tone joins it.
    const auto whistle = audio_test::tone(3000.0, 2.0, 16000, 0.05f);
    const auto tone = audio_test::concat(
        {audio_test::silence(0.5, 16000), audio_test::tone(440.0, 1.5, 16000, 0.3f)});
    std::vector<float> input(whistle.size());
    std::ranges::transform(whistle, tone, input.begin(), std::plus<>());
    // Strength 1 selects the strongest setting in the table above: over-subtraction 3 and a gain
    // floor of 0.02, which leaves room below the limit of a tenth.
    const auto out = clean(input, 16000, 16000, EnhancementModel::Spectral, 1.0f);
    ASSERT_EQ(out.size(), input.size());
    // The tone starts at sample 8000, so this slice, ending at 7000, holds the whistle alone. The
    // tone slice runs from 12000 to 28000, clear of the onset and of the end.
    const auto whistle_in = audio_test::rms(std::span(input).subspan(1000, 6000));
    const auto whistle_out = audio_test::rms(std::span(out).subspan(1000, 6000));
    const auto tone_out = audio_test::rms(std::span(out).subspan(12000, 16000));
    EXPECT_LT(whistle_out, 0.1 * whistle_in) << "whistle " << whistle_in << " -> " << whistle_out;
    EXPECT_NEAR(tone_out, 0.3 / std::sqrt(2.0), 0.03) << "the tone keeps its level";
}

TEST(OfflineDenoise, ZeroInputRateReturnsTheResamplerError) {
    const std::vector<float> input(2000, 0.1f);
    for (const auto model : {EnhancementModel::Spectral, EnhancementModel::Rnnoise}) {
        const auto result = resample_and_denoise_buffer(input, 0, 16000, model, 0.5f);
        ASSERT_FALSE(result.has_value());
        // The prefix stops before the target rate, so one check serves both models whatever rate
        // they resample to first.
        EXPECT_TRUE(result.error().starts_with("Failed to create resampler (0 Hz -> "))
            << result.error();
    }
}

TEST(OfflineDenoise, CleaningARecordingKeepsItsLengthForEveryModelName) {
    const auto file = test::speech_file("Clean this recording, please.",
                                        {.pad_before_seconds = 0.3, .pad_after_seconds = 0.3});
    const auto recording = read_wav_file_samples(file);
    ASSERT_TRUE(recording.has_value()) << recording.error();
    const std::size_t length = recording->samples.size();
    const auto noisy_speech = noisy(recording->samples, 0.02f);
    for (const char* name :
         {"rnnoise", "speexdsp", "spectral", "spectral-subtraction", "spectral_subtraction"}) {
        const auto model = parse_audio_enhancement_model(name);
        ASSERT_TRUE(model.has_value()) << name;
        const auto out = clean(noisy_speech, recording->sample_rate, 16000, *model);
        if (*model == EnhancementModel::Spectral) {
            // Sample counts can be compared directly because the recording is expected to have the
            // 16 kHz rate of the output already.
            EXPECT_EQ(out.size(), length) << name;
        } else {
            // Whole 30 ms frames: the length rounded up to a frame, less the chain's delay.
            EXPECT_EQ(out.size() % 480, 0u) << name;
            EXPECT_NEAR(static_cast<double>(out.size()), length, 480.0) << name;
        }
        // Comparing with the noisy input rather than the recording shows that energy was taken
        // away, not how good the speech sounds.
        EXPECT_LT(audio_test::rms(out), audio_test::rms(noisy_speech)) << name;
    }
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
