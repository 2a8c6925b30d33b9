#pragma once

// One entry of the story audio library and its two enumerations.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "story_studio/story_audio_effect.h"
#include "story_studio/story_render_request.h"
#include "story_studio/story_sound_mode.h"

namespace wim_dax::story_studio {

enum class StoryAudioKind { StoryRender, Sound };

struct StoryAudioItem {
    std::string id;
    StoryAudioKind kind = StoryAudioKind::StoryRender;
    std::optional<std::string> project_id;
    std::string title;
    std::string script_text;
    std::vector<StoryLineInstructionOverride> line_instructions;
    std::string output_path;
    std::optional<std::string> clips_path;
    std::int64_t created_at_ms = 0;
    std::uint32_t duration_ms = 0;
    std::uint32_t line_count = 0;
    std::uint32_t cast_count = 0;
    std::uint32_t generation_time_ms = 0;
    std::uint32_t sample_rate_hz = 24000;
    bool expression_tags_used = false;
    bool inline_prompt_used = false;
    StoryAudioEffectPreset audio_effect = StoryAudioEffectPreset::Clean;
    std::optional<StorySoundMode> sound_mode;
    std::optional<std::string> source_model_id;
    bool starred = false;

    bool operator==(const StoryAudioItem&) const = default;

    // The compact JSON object the local API sends.
    std::string serialize() const;
    // One entry from JSON text; messages end with the place of the fault.
    static std::expected<StoryAudioItem, std::string> deserialize(std::string_view text);
};

// The index file's text: the entries as given, pretty-printed, no final line feed.
std::string story_audio_index_text(const std::vector<StoryAudioItem>& items);
// A whole index file; anything but white space after the array fails.
std::expected<std::vector<StoryAudioItem>, std::string> parse_story_audio_index(
    std::string_view text);

}  // namespace wim_dax::story_studio
