#pragma once

// Every transcribed recording feeds the voice profile marked for improvement, until its
// reference recording holds as many seconds as the profile's threshold asks for.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/event_sink.h"
#include "tts/voice_profiles.h"

namespace wim_dax::convo {

inline constexpr float kCloningMinSegmentSecs = 3.0f;
inline constexpr std::uint32_t kCloningSourceRateHz = 16000;

// Whether the text holds at least two words that are not filler.
bool counts_as_speech(std::string_view text);

// Appends 24 kHz samples to the profile's `reference.wav`, keeping the newest up to its
// threshold; appends are serialised process-wide.
std::expected<tts::StoredTtsVoiceProfile, std::string> append_audio_to_profile(
    const std::string& profile_id, std::span<const float> samples_24k);

// One recording (mono, 16 kHz) and its text; reports by logs and events only.
void run_continuous_cloning(platform::EventSink& events, std::span<const float> samples,
                            std::string_view text);

}  // namespace wim_dax::convo
