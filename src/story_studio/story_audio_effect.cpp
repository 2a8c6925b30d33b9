/*
 * Shapes a finished mix with one of four presets, each a fixed chain of in-place stages over the
 * same samples. A filter comes first, the knee then squeezes loud samples and applies its make-up
 * gain, and a clip bounds the result. Both filters get their coefficients from one corner
 * calculation and share one recursion.
 */
#include "story_studio/story_audio_effect.h"

#include <cmath>

namespace wim_dax::story_studio {
namespace {

struct Biquad {
    // Already divided by a0. p1 is added and p2 subtracted in the recursion, so p1 carries the
    // opposite sign of the usual a1.
    float b0, b1, b2, p1, p2;
};

void run_biquad(std::span<float> samples, const Biquad& q) {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (float& sample : samples) {
        // The input is kept before the output overwrites it, because the next two samples still
        // need it.
        const float x = sample;
        const float y = q.b0 * x + q.b1 * x1 + q.b2 * x2 + q.p1 * y1 - q.p2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }
}

struct Corner {
    float c, alpha, a0;
};

Corner corner(float two_pi_f0, float sample_rate) {
    const float w0 = two_pi_f0 / sample_rate;
    // 1.414 is twice the Q of 0.707.
    const float alpha = std::sin(w0) / 1.414f;
    return {std::cos(w0), alpha, 1.0f + alpha};
}

}  // namespace

void high_pass(std::span<float> samples, float two_pi_f0, float sample_rate) {
    const auto [c, alpha, a0] = corner(two_pi_f0, sample_rate);
    // The three input coefficients sum to zero, so a constant offset dies away.
    const float b0 = (1.0f + c) / 2.0f / a0;
    run_biquad(samples, {b0, -(1.0f + c) / a0, b0, 2.0f * c / a0, (1.0f - alpha) / a0});
}

void low_pass(std::span<float> samples, float two_pi_f0, float sample_rate) {
    const auto [c, alpha, a0] = corner(two_pi_f0, sample_rate);
    // Input and feedback coefficients balance at zero frequency, so a constant level passes with
    // gain 1.
    const float b0 = (1.0f - c) / 2.0f / a0;
    run_biquad(samples, {b0, (1.0f - c) / a0, b0, 2.0f * c / a0, (1.0f - alpha) / a0});
}

float soft_knee(float x, const SoftKnee& knee) {
    const float a = std::fabs(x);
    const float lower = knee.lower();
    float g;
    if (a <= lower) {
        g = a;
    } else if (a >= knee.upper()) {
        g = (a - knee.threshold) / knee.ratio + knee.threshold;
    } else {
        const float k = 1.0f / knee.ratio - 1.0f;
        // The curve meets both straight parts at the knee's edges. With a width of zero the edges
        // coincide, so a number never gets here to divide by it. In the voice polish knee, 0.6
        // lies above the upper edge of 0.40 and gives 0.28 / 2.8 + 0.32 = 0.42, then about 0.496
        // after make-up.
        g = a + (a - lower) * ((a - lower) * k) / (2.0f * knee.knee_width);
    }
    return std::copysign(1.0f, x) * g * knee.makeup_gain;
}

void soft_knee(std::span<float> samples, const SoftKnee& knee) {
    for (float& sample : samples) {
        sample = soft_knee(sample, knee);
    }
}

void room_echo(std::vector<float>& samples, float sample_rate) {
    const auto d1 = static_cast<std::size_t>(std::lround(sample_rate * 0.021f));
    const auto d2 = static_cast<std::size_t>(std::lround(sample_rate * 0.047f));
    // The echoes read this copy; read from the samples being overwritten, they would feed back
    // into themselves. At 24000 Hz the delays are 504 and 1128 samples. The length stays the same,
    // so echoes past the end are dropped.
    const std::vector<float> dry = samples;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        float wet = n >= d1 ? 0.55f * dry[n - d1] : 0.0f;
        if (n >= d2) {
            wet += 0.28f * dry[n - d2];
        }
        samples[n] = 0.11f * wet + 0.89f * dry[n];
    }
}

void clip(std::span<float> samples, float limit) {
    for (float& sample : samples) {
        if (sample > limit) {
            sample = limit;
        } else if (sample < -limit) {
            sample = -limit;
        }
    }
}

void apply_story_audio_effect(std::vector<float>& samples, std::uint32_t sample_rate_hz,
                              StoryAudioEffectPreset preset) {
    if (samples.empty()) {
        return;
    }
    const auto fs = static_cast<float>(sample_rate_hz);
    switch (preset) {
        case StoryAudioEffectPreset::Clean:
            return;
        case StoryAudioEffectPreset::VoicePolish:
            high_pass(samples, kTwoPi90Hz, fs);
            soft_knee(samples, kVoicePolishKnee);
            clip(samples, 0.94f);
            return;
        case StoryAudioEffectPreset::Radio:
            high_pass(samples, kTwoPi180Hz, fs);
            low_pass(samples, kTwoPi3800Hz, fs);
            soft_knee(samples, kRadioKnee);
            clip(samples, 0.92f);
            return;
        case StoryAudioEffectPreset::WarmRoom:
            high_pass(samples, kTwoPi75Hz, fs);
            soft_knee(samples, kWarmRoomKnee);
            room_echo(samples, fs);
            clip(samples, 0.94f);
            return;
    }
}

}  // namespace wim_dax::story_studio
