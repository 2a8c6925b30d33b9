/*
 * Covers the live path from a configured model name to denoised 16 kHz frames. The name tests
 * check parsing and the fallback, with log capture telling a quiet default from a warned one. The
 * remaining tests create an enhancer, push a signal in chunks through resampling and denoising,
 * and judge the collected frames by length, range and level. Creation can fail, and its error is
 * the resampler's own text.
 */
#include "audio_toolkit/live_enhancer.h"

#include <algorithm>
#include <random>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr auto kEnhancerLog = "wim_dax::audio_toolkit::audio::enhancer";

std::vector<float> white_noise(double seconds, unsigned rate, float amplitude) {
    // The fixed seed repeats the same noise on every run with a given standard library, so the
    // level comparison does not vary by chance.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-amplitude, amplitude);
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (auto& x : out) {
        x = spread(random);
    }
    return out;
}

audio_test::FrameCollector enhance(std::uint32_t rate, std::span<const float> input,
                                   std::size_t chunk) {
    auto enhancer = LiveEnhancer::create(rate, 16000, EnhancementModel::Rnnoise);
    EXPECT_TRUE(enhancer.has_value()) << enhancer.error();
    audio_test::FrameCollector out;
    const FrameSink sink = out.sink();
    // `chunk` must be positive or the loop never ends; the last piece is cut to what remains. The
    // finish after it sends out what the chain still holds back.
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        enhancer->push(input.subspan(at, std::min(chunk, input.size() - at)), sink);
    }
    enhancer->finish(sink);
    return out;
}

TEST(Enhancement, ModelNamesAreTrimmedAndCaseBlind) {
    struct Case {
        const char* text;
        std::optional<EnhancementModel> model;
    };
    // Outer blanks and letter case are forgiven, but the separator inside a name must be a hyphen
    // or an underscore. "speexdsp" and "rnnoise" are two names for the same model.
    const Case cases[] = {
        {"rnnoise", EnhancementModel::Rnnoise},
        {"  RNNoise\t", EnhancementModel::Rnnoise},
        {"speexdsp", EnhancementModel::Rnnoise},
        {" Spectral ", EnhancementModel::Spectral},
        {"spectral-subtraction", EnhancementModel::Spectral},
        {"SPECTRAL_SUBTRACTION", EnhancementModel::Spectral},
        {"spectral subtraction", std::nullopt},
        {"deepfilternet", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_audio_enhancement_model(c.text), c.model) << "'" << c.text << "'";
    }
}

TEST(Enhancement, LiveChoiceFallsBackToTheDenoiser) {
    struct Case {
        bool enabled;
        const char* name;
        std::optional<EnhancementModel> model;
        bool warns;
    };
    // Switched off, the name is not judged: even an unsupported one gives no model and no warning.
    // Switched on, a blank name takes the denoiser quietly, while an unsupported one takes it with
    // a warning that quotes the name as given.
    const Case cases[] = {
        {false, "rnnoise", std::nullopt, false},
        {false, "deepfilternet", std::nullopt, false},
        {true, "Spectral", EnhancementModel::Spectral, false},
        {true, "deepfilternet", EnhancementModel::Rnnoise, true},
        {true, "", EnhancementModel::Rnnoise, false},
        {true, "   ", EnhancementModel::Rnnoise, false},
    };
    for (const Case& c : cases) {
        // Created inside the loop so that a case counts its own records and not those of the cases
        // before it.
        test::LogCapture logs;
        EXPECT_EQ(live_enhancement_model(c.enabled, c.name), c.model) << "'" << c.name << "'";
        EXPECT_EQ(logs.records().size(), c.warns ? 1u : 0u) << "'" << c.name << "'";
        if (c.warns) {
            EXPECT_EQ(logs.records()[0].message,
                      fmt::format("Unsupported audio enhancement model '{}'; falling back to "
                                  "speexdsp's denoiser",
                                  c.name));
            EXPECT_EQ(logs.records()[0].target, kEnhancerLog);
        }
    }
}

TEST(Enhancement, SpectralLiveIsAnnouncedAndTheDenoiserRuns) {
    test::LogCapture logs;
    // Asking for the spectral model is not an error here: creation succeeds, and the log keeps the
    // requested name beside the denoiser that runs.
    auto enhancer = LiveEnhancer::create(44100, 16000, EnhancementModel::Spectral);
    ASSERT_TRUE(enhancer.has_value()) << enhancer.error();
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Spectral enhancement is offline-only; using speexdsp's denoiser for the "
                         "live stream"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Enabling 'spectral' audio enhancement with speexdsp's denoiser (44100 Hz "
                         "capture -> 48000 Hz denoise -> 16000 Hz out)"),
              1u);
}

// The denoiser opens with every microphone: it must not write the library's warnings on the
// console each time.
TEST(Enhancement, OpeningTheDenoiserWritesNothingOnStandardError) {
    test::LogCapture logs;  // our own log lines go there, not to the console
    // The capture redirects the file descriptor, so text written by C code is seen too. It ends
    // right after creation, before any assertion runs.
    testing::internal::CaptureStderr();
    auto enhancer = LiveEnhancer::create(48000, 16000, EnhancementModel::Rnnoise);
    const std::string written = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(enhancer.has_value()) << enhancer.error();
    EXPECT_EQ(written, "");
}

TEST(Enhancement, ResamplerErrorsComeBackUnchanged) {
    const auto enhancer = LiveEnhancer::create(0, 16000, EnhancementModel::Rnnoise);
    ASSERT_FALSE(enhancer.has_value());
    EXPECT_TRUE(enhancer.error().starts_with("Failed to create resampler (0 Hz -> 48000 Hz): "))
        << enhancer.error();
}

TEST(Enhancement, OutputComesInThirtyMillisecondFramesFromAnyCaptureRate) {
    for (const std::uint32_t rate : {48000u, 44100u, 16000u}) {
        const auto input = audio_test::tone(440.0, 1.0, rate, 0.2f);
        // One second at 16 kHz is 33.3 frames of 480, so the length cannot match exactly. The
        // tolerance admits 31 to 36 frames, which leaves room for filter delay and the padded end.
        const audio_test::FrameCollector out = enhance(rate, input, 441);
        ASSERT_FALSE(out.lengths.empty());
        EXPECT_TRUE(std::ranges::all_of(out.lengths, [](std::size_t n) { return n == 480; }))
            << rate << " Hz";
        EXPECT_NEAR(static_cast<double>(out.samples.size()), 16000.0, 3 * 480.0) << rate << " Hz";
    }
}

TEST(Enhancement, LoudInputIsClippedAndOutputStaysInRange) {
    auto input = audio_test::tone(200.0, 0.5, 48000, 3.0f);
    const audio_test::FrameCollector out = enhance(48000, input, 480);
    EXPECT_TRUE(std::ranges::all_of(out.samples, [](float y) { return std::abs(y) <= 1.0f; }));
    // Without this check an enhancer that sent out nothing but zeros would pass the range test.
    EXPECT_GT(audio_test::rms(out.samples), 0.1) << "the clipped tone still comes through";
}

TEST(Enhancement, StationaryNoiseIsSuppressed) {
    const auto noise = white_noise(3.0, 44100, 0.1f);
    const audio_test::FrameCollector out = enhance(44100, noise, 1024);
    // The same noise only resampled, for the level it would have without the denoiser.
    auto plain = FramingResampler::create(44100, 16000, std::chrono::milliseconds(30), 1024);
    ASSERT_TRUE(plain.has_value());
    audio_test::FrameCollector reference;
    // The comparison needs a resampled reference because the rate change alone removes the noise
    // above 8 kHz, lowering the RMS of white noise to about 0.6 of its value. Measured against the
    // raw input, that loss would pass for suppression.
    plain->push(noise, reference.sink());
    // Both slices below end at sample 46000, so shorter outputs must stop the test here. The
    // reference is never finished and may lack its last partial frame of the 48000 samples.
    ASSERT_GE(out.samples.size(), 46'000u);
    ASSERT_GE(reference.samples.size(), 46'000u);
    // A second near the end, once the noise estimate has settled.
    const double before = audio_test::rms(std::span(reference.samples).subspan(30'000, 16'000));
    const double after = audio_test::rms(std::span(out.samples).subspan(30'000, 16'000));
    EXPECT_LT(after, 0.5 * before) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
