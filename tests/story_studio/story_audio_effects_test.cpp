/*
 * Checks the story audio effects by their numbers, both the single stages (soft_knee, high_pass,
 * room_echo and clip) and whole presets through apply_story_audio_effect. The forms that take a
 * list change its samples in place, so tests that compare against the input or reuse it work on a
 * copy. Inputs are chosen so that the answer is known beforehand: a constant, a single impulse, a
 * sine at the corner frequency, or noise from a fixed seed.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "story_studio/story_audio_effect.h"

namespace wim_dax::story_studio {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint32_t kRates[] = {16000, 24000, 44100, 48000};
constexpr StoryAudioEffectPreset kPresets[] = {
    StoryAudioEffectPreset::Clean, StoryAudioEffectPreset::VoicePolish,
    StoryAudioEffectPreset::Radio, StoryAudioEffectPreset::WarmRoom};

// A NaN is passed over here, since std::max keeps p when the comparison with NaN is false.
float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (const float s : samples) {
        p = std::max(p, std::fabs(s));
    }
    return p;
}

TEST(StoryAudioEffects, CleanLeavesEverySampleBitForBitAtEveryRate) {
    const std::vector<float> input{0.25f, -0.0f, kNaN, 1.5f, -3.0f, 0.0f, 1e-40f};
    for (const auto rate : kRates) {
        SCOPED_TRACE(rate);
        auto samples = input;
        apply_story_audio_effect(samples, rate, StoryAudioEffectPreset::Clean);
        ASSERT_EQ(samples.size(), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Bits are compared because == would call a NaN unequal to itself and would take -0.0
            // for 0.0.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(samples[i]),
                      std::bit_cast<std::uint32_t>(input[i]))
                << i;
        }
    }
}

TEST(StoryAudioEffects, TheVoicePolishKneeFollowsItsCurve) {
    EXPECT_EQ(kVoicePolishKnee.lower(), 0.24f);
    EXPECT_EQ(kVoicePolishKnee.upper(), 0.39999998f);
    EXPECT_EQ(kRadioKnee.lower(), 0.13f);
    EXPECT_EQ(kRadioKnee.upper(), 0.31f);
    // 0.2 lies below the knee and only gets the gain, 0.2 * 1.18 = 0.236. At 0.32, the middle of
    // the knee, the level first drops to 0.3071 and then gets the same gain; 0.8 lies above and
    // comes out near 0.58 instead of 0.944, with its sign kept.
    EXPECT_FLOAT_EQ(soft_knee(0.2f, kVoicePolishKnee), 0.236f);
    EXPECT_NEAR(soft_knee(-0.8f, kVoicePolishKnee), -0.5799f, 1e-4f);
    EXPECT_NEAR(soft_knee(0.32f, kVoicePolishKnee), 0.3071428f * 1.18f, 1e-5f);
    EXPECT_TRUE(std::signbit(soft_knee(-0.0f, kVoicePolishKnee)));
    EXPECT_EQ(soft_knee(0.0f, kVoicePolishKnee), 0.0f);
    EXPECT_TRUE(std::isnan(soft_knee(kNaN, kVoicePolishKnee)));
    // Continuous at both ends of the knee.
    for (const auto& knee : {kVoicePolishKnee, kRadioKnee, kWarmRoomKnee}) {
        for (const float edge : {knee.lower(), knee.upper()}) {
            EXPECT_NEAR(soft_knee(edge - 1e-5f, knee), soft_knee(edge + 1e-5f, knee), 1e-4f);
        }
    }
}

TEST(StoryAudioEffects, DirectCurrentDecaysAndNoiseStaysBelowTheClip) {
    std::vector<float> dc(24000, 0.5f);
    apply_story_audio_effect(dc, 24000, StoryAudioEffectPreset::VoicePolish);
    EXPECT_LE(peak(dc), 0.94f);
    EXPECT_LT(std::fabs(dc.back()), 1e-3f) << "the high-pass removes a constant";

    std::mt19937 random(7);
    std::uniform_real_distribution<float> full_scale(-1.0f, 1.0f);
    std::vector<float> noise(48000);
    for (float& s : noise) {
        s = full_scale(random);
    }
    const struct {
        StoryAudioEffectPreset preset;
        float limit;
    } limits[] = {{StoryAudioEffectPreset::VoicePolish, 0.94f},
                  {StoryAudioEffectPreset::WarmRoom, 0.94f},
                  {StoryAudioEffectPreset::Radio, 0.92f}};
    for (const auto& l : limits) {
        // Each preset gets its own copy, as the effect overwrites its input.
        auto samples = noise;
        apply_story_audio_effect(samples, 24000, l.preset);
        EXPECT_LE(peak(samples), l.limit) << static_cast<int>(l.preset);
        EXPECT_GT(peak(samples), 0.5f) << "the noise is not silenced";
    }
}

TEST(StoryAudioEffects, TheRoomEchoesAtItsDelaysForEachRate) {
    const struct {
        float rate;
        std::size_t d1, d2;
    } cases[] = {{16000, 336, 752}, {24000, 504, 1128}, {44100, 926, 2073}};
    // The delays are 21 ms and 47 ms, rounded to whole samples: at 44100 that is 926.1 and 2072.7,
    // so 926 and 2073. The list is long enough to reach twice the first delay, where an echo of an
    // echo would show up as a value other than zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<float> samples(c.d2 + 10, 0.0f);
        samples[0] = 1.0f;
        room_echo(samples, c.rate);
        for (std::size_t n = 0; n < samples.size(); ++n) {
            const float expected = n == 0      ? 0.89f
                                   : n == c.d1 ? 0.11f * 0.55f
                                   : n == c.d2 ? 0.11f * 0.28f
                                               : 0.0f;
            ASSERT_FLOAT_EQ(samples[n], expected) << n;
        }
    }
}

TEST(StoryAudioEffects, WarmRoomShorterThanTheFirstEchoOnlyScalesTheKnee) {
    // At 24000 the first echo comes after 504 samples, so 500 samples never reach it and only the
    // direct share of 0.89 is left of the room. The exact comparison below also fixes the order of
    // the stages.
    std::vector<float> input(500);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = 0.9f * std::sin(static_cast<float>(i) * 0.05f);
    }
    auto expected = input;
    high_pass(expected, kTwoPi75Hz, 24000.0f);
    soft_knee(expected, kWarmRoomKnee);
    for (float& s : expected) {
        s *= 0.89f;
    }
    clip(expected, 0.94f);
    auto samples = input;
    apply_story_audio_effect(samples, 24000, StoryAudioEffectPreset::WarmRoom);
    EXPECT_EQ(samples, expected);
}

TEST(StoryAudioEffects, ShortAndEmptyListsAreProcessedInsideTheirBounds) {
    for (const auto preset : kPresets) {
        std::vector<float> one{0.5f};
        apply_story_audio_effect(one, 24000, preset);
        EXPECT_EQ(one.size(), 1u);
        EXPECT_TRUE(std::isfinite(one[0]));
        std::vector<float> none;
        apply_story_audio_effect(none, 24000, preset);
        EXPECT_TRUE(none.empty());
    }
    std::vector<float> nan{kNaN, 2.0f, -2.0f};
    clip(nan, 0.94f);
    EXPECT_TRUE(std::isnan(nan[0]));
    EXPECT_EQ(nan[1], 0.94f);
    EXPECT_EQ(nan[2], -0.94f);
}

TEST(StoryAudioEffects, TheHighPassCornerMovesWithTheRate) {
    std::vector<double> losses;
    for (const auto rate : kRates) {
        const auto fs = static_cast<float>(rate);
        std::vector<float> sine(rate * 2);
        for (std::size_t i = 0; i < sine.size(); ++i) {
            sine[i] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * 90.0 * static_cast<double>(i) / fs));
        }
        auto filtered = sine;
        high_pass(filtered, kTwoPi90Hz, fs);
        // Power is summed over the second second, 90 full periods of the sine. At a filter's
        // corner half the power is left, and 10 * log10(0.5) is about -3 dB.
        double in = 0, out = 0;
        for (std::size_t i = rate; i < sine.size(); ++i) {  // past the settling second
            in += double(sine[i]) * sine[i];
            out += double(filtered[i]) * filtered[i];
        }
        losses.push_back(10.0 * std::log10(out / in));
    }
    for (const double loss : losses) {
        EXPECT_NEAR(loss, -3.0, 0.5) << "a corner at 90 Hz";
        EXPECT_NEAR(loss, losses.front(), 0.2);
    }
}

}  // namespace
}  // namespace wim_dax::story_studio
