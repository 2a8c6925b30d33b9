#pragma once

// The four effect presets of a finished story and the stages they are built from. Everything
// runs in single precision, in place, one linear pass per stage.

#include <cstdint>
#include <span>
#include <vector>

namespace wim_dax::story_studio {

enum class StoryAudioEffectPreset { Clean, VoicePolish, Radio, WarmRoom };

struct SoftKnee {
    float threshold = 0.0f;
    float ratio = 1.0f;
    float knee_width = 0.0f;
    float makeup_gain = 1.0f;

    float lower() const { return threshold - knee_width / 2.0f; }
    float upper() const { return threshold + knee_width / 2.0f; }
};

inline constexpr SoftKnee kVoicePolishKnee{0.32f, 2.8f, 0.16f, 1.18f};
inline constexpr SoftKnee kRadioKnee{0.22f, 4.2f, 0.18f, 1.35f};
inline constexpr SoftKnee kWarmRoomKnee{0.34f, 2.3f, 0.18f, 1.12f};

// 2π·f0 of the filter corners, as the presets give them.
inline constexpr float kTwoPi75Hz = 471.23892f;
inline constexpr float kTwoPi90Hz = 565.4867f;
inline constexpr float kTwoPi180Hz = 1130.9734f;
inline constexpr float kTwoPi3800Hz = 23876.105f;

// Second-order filters with Q = 0.707 in direct form I, state starting at zero.
void high_pass(std::span<float> samples, float two_pi_f0, float sample_rate);
void low_pass(std::span<float> samples, float two_pi_f0, float sample_rate);

// One sample through the knee, make-up gain included; the sign bit decides the sign.
float soft_knee(float x, const SoftKnee& knee);
void soft_knee(std::span<float> samples, const SoftKnee& knee);

// Two early reflections of the warm room, mixed at 0.11 against 0.89 of the dry signal.
void room_echo(std::vector<float>& samples, float sample_rate);

// NaN passes unchanged.
void clip(std::span<float> samples, float limit);

void apply_story_audio_effect(std::vector<float>& samples, std::uint32_t sample_rate_hz,
                              StoryAudioEffectPreset preset);

}  // namespace wim_dax::story_studio
