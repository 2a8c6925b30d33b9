#pragma once

// The request records of the story-studio and creative-audio commands that are read from a
// command's argument.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "settings/voice_presets.h"
#include "story_studio/story_audio_effect.h"
#include "story_studio/story_sound_mode.h"

namespace wim_dax::story_studio {

// One text spoken with one voice preset, given whole, as a story-studio render job.
struct CreateSpeechAudioRequest {
    std::string render_id;
    std::string title;
    std::string text;
    settings::TtsVoicePresetInput preset;
};

// A processed copy of a library item.
struct ProcessStoryAudioRequest {
    std::string id;
    float playback_rate = 1.0f;
    std::uint32_t sample_rate_hz = 24000;
    StoryAudioEffectPreset audio_effect = StoryAudioEffectPreset::Clean;
};

// One generated sound for the library.
struct GenerateStorySoundRequest {
    std::string render_id;
    std::optional<std::string> project_id;
    std::string title;
    std::string prompt;
    std::string model_id;
    StorySoundMode mode = StorySoundMode::Sfx;
    std::uint32_t duration_seconds = 0;
    std::optional<std::uint32_t> seed;
};

struct PrepareStableAudio3Request {
    StorySoundMode mode = StorySoundMode::Sfx;
};

// One of the four records above from a command's parsed argument, by the rules of every story
// record reader.
template <typename T>
std::expected<T, std::string> read_story_command_request(const nlohmann::json& value);

}  // namespace wim_dax::story_studio
