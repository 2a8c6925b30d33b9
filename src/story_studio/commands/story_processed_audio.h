#pragma once

// A faster, slower or resampled copy of a library item, optionally coloured by an effect,
// filed as a new item beside its source.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/app.h"
#include "story_studio/story_audio_effect.h"
#include "story_studio/story_audio_item.h"
#include "story_studio/story_command_requests.h"

namespace wim_dax::story_studio {

std::expected<StoryAudioItem, std::string> create_processed_story_audio(
    shell::App& app, const ProcessStoryAudioRequest& request);

// Resampling in time: the pitch follows the speed; the first and last samples stay in place.
std::vector<float> change_playback_rate(std::span<const float> samples, float rate);

// "1", "2", "0.5", "1.25".
std::string format_playback_rate(float rate);

// "Rain (processed 1.25x 44.1 kHz warm room)".
std::string processed_story_audio_title(std::string_view source_title, std::uint32_t sample_rate_hz,
                                        StoryAudioEffectPreset preset, float rate);

}  // namespace wim_dax::story_studio
