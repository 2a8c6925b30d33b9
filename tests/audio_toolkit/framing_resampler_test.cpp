/*
 * Checks how samples pushed in pieces of varying size come out of the resampler as frames of one
 * fixed length at the new rate. One helper unwraps the creation result; another pushes a signal in
 * a cycle of piece sizes, finishes, and hands back the frames joined into one vector. Frames reach
 * the sink during a push as well as at the finish, so a test that skips the finish sees whole
 * frames without padding.
 */
#include "audio_toolkit/framing_resampler.h"

#include <numeric>

#include <gtest/gtest.h>

#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using namespace std::chrono_literals;

FramingResampler make(std::uint32_t in, std::uint32_t out, std::chrono::milliseconds frame,
                      std::size_t chunk) {
    auto resampler = FramingResampler::create(in, out, frame, chunk);
    EXPECT_TRUE(resampler.has_value()) << resampler.error();
    return std::move(*resampler);
}

// Pushes `signal` in pieces of the given sizes, cycling through them, then finishes.
std::vector<float> run(FramingResampler& resampler, std::span<const float> signal,
                       std::initializer_list<std::size_t> pieces) {
    audio_test::FrameCollector frames;
    const FrameSink sink = frames.sink();
    std::size_t at = 0;
    // Needs at least one positive size in `pieces`, or `at` would never advance. With 1000 samples
    // and {7, 300, 1}, three rounds reach 924, the next 7 makes 931, and the 300 is cut to the 69
    // left.
    for (auto piece = pieces.begin(); at < signal.size();) {
        const std::size_t n = std::min(*piece, signal.size() - at);
        resampler.push(signal.subspan(at, n), sink);
        at += n;
        if (++piece == pieces.end()) {
            piece = pieces.begin();
        }
    }
    resampler.finish(sink);
    return frames.samples;
}

TEST(Resampler, FrameLengthFollowsRateAndDuration) {
    struct Case {
        std::uint32_t rate;
        std::chrono::milliseconds duration;
        std::size_t frame_len;
    };
    // 22050 Hz for 30 ms is 661.5 samples and 662 are expected, so the half goes up.
    for (const Case c : {Case{16000, 30ms, 480}, Case{22050, 30ms, 662}, Case{48000, 10ms, 480},
                         Case{16000, 20ms, 320}, Case{44100, 20ms, 882}, Case{8000, 30ms, 240}}) {
        const auto resampler = FramingResampler::create(48000, c.rate, c.duration, 480);
        ASSERT_TRUE(resampler.has_value()) << resampler.error();
        EXPECT_EQ(resampler->frame_len(), c.frame_len) << c.rate << " Hz, " << c.duration.count();
    }
}

TEST(Resampler, ConstructionErrorsNameTheProblem) {
    // 400 Hz for 1 ms is 0.4 of a sample, too little for a frame. The input rate of 0 is wrong as
    // well, so the text that comes back shows which check ran first.
    const auto too_short = FramingResampler::create(0, 400, 1ms, 1024);
    ASSERT_FALSE(too_short.has_value());
    EXPECT_EQ(too_short.error(), "frame duration too short for output sample rate")
        << "the frame check comes before the rate check";

    const auto zero_rate = FramingResampler::create(0, 16000, 30ms, 1024);
    ASSERT_FALSE(zero_rate.has_value());
    EXPECT_TRUE(zero_rate.error().starts_with("Failed to create resampler (0 Hz -> 16000 Hz): "))
        << zero_rate.error();
    EXPECT_GT(zero_rate.error().size(), std::string_view("Failed to create resampler (0 Hz -> "
                                                         "16000 Hz): ")
                                            .size());
}

TEST(Resampler, EqualRatesCutFramesStraightFromTheInput) {
    auto resampler = make(16000, 16000, 30ms, 1024);
    std::vector<float> ramp(1000);
    // Starting at 1 keeps zero out of the ramp, so zeros in the output can only be padding. The
    // 1000 samples fill two frames and 40 places of the third.
    std::iota(ramp.begin(), ramp.end(), 1.0f);
    const auto out = run(resampler, ramp, {7, 300, 1});
    ASSERT_EQ(out.size(), 3u * 480);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out.begin())) << "no delay, no change";
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](float x) { return x == 0.0f; }));
}

TEST(Resampler, FinishPadsTheLastFrameWithZerosOnlyOnce) {
    auto resampler = make(16000, 16000, 30ms, 1024);
    audio_test::FrameCollector frames;
    const FrameSink sink = frames.sink();
    resampler.push(std::vector<float>(490, 0.5f), sink);
    resampler.finish(sink);
    resampler.finish(sink);
    // 490 samples make one full frame and 10 left over, which take 470 zeros. A second padding
    // would show as a third length.
    ASSERT_EQ(frames.lengths, (std::vector<std::size_t>{480, 480}));
    EXPECT_EQ(std::count(frames.samples.begin(), frames.samples.end(), 0.5f), 490);
    EXPECT_EQ(std::count(frames.samples.begin(), frames.samples.end(), 0.0f), 470);
}

TEST(Resampler, CaptureRateChunksGiveTheRatioOfOutput) {
    auto resampler = make(44100, 16000, 30ms, 1024);
    const auto input = audio_test::tone(440.0, 1.0, 44100);
    std::size_t produced = 0;
    const FrameSink count = [&](std::span<const float> frame) { produced += frame.size(); };
    constexpr std::size_t kChunks = 40;
    for (std::size_t i = 0; i < kChunks; ++i) {
        resampler.push(std::span(input).subspan(i * 1024, 1024), count);
    }
    // 371.5 output samples per chunk, less the filter delay and the partial frame held back.
    const double expected = kChunks * 1024 * 16000.0 / 44100.0;
    // `expected` is about 14860.8, so the two bounds and the multiple of 480 leave one passing
    // value: 14400, or 30 frames.
    EXPECT_LE(produced, expected);
    EXPECT_GE(produced, expected - 480 - 64);
    EXPECT_EQ(produced % 480, 0u);
}

TEST(Resampler, FramesDoNotDependOnHowTheInputIsCut) {
    const auto input = audio_test::tone(300.0, 0.5, 44100);
    auto whole_chunks = make(44100, 16000, 30ms, 1024);
    auto odd_pieces = make(44100, 16000, 30ms, 1024);
    const auto a = run(whole_chunks, input, {1024});
    const auto b = run(odd_pieces, input, {1, 777, 3000, 13});
    ASSERT_EQ(a.size(), b.size());
    // Equality is exact, with no tolerance: pieces shorter and longer than the 1024-sample chunk
    // must lead to the same arithmetic on the same samples.
    EXPECT_EQ(a, b);
}

TEST(Resampler, KeepsSpeechBandTonesAndRemovesThoseAboveTheNewNyquist) {
    struct Case {
        double hz;
        double min_rms;
        double max_rms;
    };
    // RMS of a sine of amplitude 0.5, about 0.354. The new Nyquist limit is 8 kHz, so a 10 kHz
    // tone left in would fold down to 6 kHz and show up as level.
    const double full = 0.5 / std::sqrt(2.0);
    for (const Case c : {Case{1000.0, 0.98 * full, 1.02 * full},
                         Case{3000.0, 0.97 * full, 1.03 * full}, Case{10000.0, 0.0, 0.01}}) {
        auto resampler = make(44100, 16000, 30ms, 1024);
        const auto out = run(resampler, audio_test::tone(c.hz, 1.0, 44100), {1024});
        // Leave out the filter's onset and the padded end.
        const double level = audio_test::rms(std::span(out).subspan(1600, 12800));
        EXPECT_GE(level, c.min_rms) << c.hz << " Hz";
        EXPECT_LE(level, c.max_rms) << c.hz << " Hz";
    }
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
