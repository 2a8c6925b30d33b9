#include "stt/engines/transcribe_samples.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines {
namespace {

// Remembers what it was given and reports segments at fixed times.
struct RecordingEngine {
    std::vector<float> received;
    std::vector<TranscriptionSegment> segments;

    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples) {
        // Copies the samples, since a span owns nothing and the padded buffer may be gone when the
        // test looks.
        received.assign(samples.begin(), samples.end());
        return TranscriptionResult{.text = "text", .segments = segments};
    }
};

// Padding left unset and padding of 0 ms must behave alike.
TEST(SilencePadding, WithoutPaddingTheSamplesPassUnchanged) {
    RecordingEngine engine{.segments = {{0.15f, 0.5f, "a"}}};
    const std::vector<float> samples{0.5f, -0.5f};
    for (const TranscribeOptions& options :
         {TranscribeOptions{},
          TranscribeOptions{.leading_silence_ms = 0, .trailing_silence_ms = 0}}) {
        const auto result = transcribe_samples(engine, samples, options);
        ASSERT_TRUE(result);
        EXPECT_EQ(engine.received, samples);
        EXPECT_FLOAT_EQ((*result->segments)[0].start, 0.15f);
    }
}

TEST(SilencePadding, LeadingSilenceIsAddedAndTakenBackFromTheTimes) {
    RecordingEngine engine{.segments = {{0.15f, 0.3f, "a"}, {1.2f, 1.5f, "b"}}};
    const std::vector<float> samples{1.0f, 2.0f};
    const auto result =
        transcribe_samples(engine, samples, {.leading_silence_ms = 200, .trailing_silence_ms = 10});
    ASSERT_TRUE(result);
    // At 16 samples per millisecond, 200 ms are 3200 zeros in front and 10 ms are 160 behind.
    ASSERT_EQ(engine.received.size(), 3200u + 2u + 160u);
    EXPECT_EQ(engine.received[3199], 0.0f);
    EXPECT_EQ(engine.received[3200], 1.0f);
    EXPECT_EQ(engine.received[3201], 2.0f);
    EXPECT_EQ(engine.received.back(), 0.0f);
    EXPECT_EQ(result->text, "text");
    const auto& segments = *result->segments;
    // 0.15 - 0.2 would be negative, so the start is held at 0, while the end becomes 0.3 - 0.2 =
    // 0.1.
    EXPECT_FLOAT_EQ(segments[0].start, 0.0f);
    EXPECT_FLOAT_EQ(segments[0].end, 0.1f);
    EXPECT_FLOAT_EQ(segments[1].start, 1.0f);
    EXPECT_FLOAT_EQ(segments[1].end, 1.3f);
}

// Silence at the end moves nothing before it, so no time is subtracted.
TEST(SilencePadding, TrailingSilenceAloneLeavesTheTimes) {
    RecordingEngine engine{.segments = {{0.15f, 0.3f, "a"}}};
    const std::vector<float> samples{1.0f};
    const auto result = transcribe_samples(engine, samples, {.trailing_silence_ms = 100});
    ASSERT_TRUE(result);
    EXPECT_EQ(engine.received.size(), 1601u);
    EXPECT_FLOAT_EQ((*result->segments)[0].start, 0.15f);
}

}  // namespace
}  // namespace wim_dax::stt::engines
