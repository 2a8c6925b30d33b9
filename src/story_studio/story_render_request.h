#pragma once

// A story render as the pages and the local API ask for it.

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "story_studio/story_audio_effect.h"

namespace wim_dax::story_studio {

struct StoryCastMember {
    std::string character_name;
    std::string preset_id;  // a speech voice preset

    bool operator==(const StoryCastMember&) const = default;
};

struct StoryLineInstructionOverride {
    std::uint32_t line_number = 0;
    std::string style_instructions;

    bool operator==(const StoryLineInstructionOverride&) const = default;
};

struct StoryRenderRequest {
    std::string render_id;
    std::optional<std::string> project_id;
    std::string title;
    std::vector<StoryCastMember> cast;
    std::string script_text;
    std::uint32_t pause_ms_between_lines = 0;
    std::vector<StoryLineInstructionOverride> line_instructions;
    StoryAudioEffectPreset audio_effect = StoryAudioEffectPreset::Clean;

    bool operator==(const StoryRenderRequest&) const = default;

    // From an HTTP body: messages end with the place of the fault.
    static std::expected<StoryRenderRequest, std::string> deserialize(std::string_view text);
    // From a command's parsed argument. A template, so that text of any string type takes the
    // overload above instead of becoming a JSON string value.
    template <std::same_as<nlohmann::json> Json>
    static std::expected<StoryRenderRequest, std::string> deserialize(const Json& value) {
        return deserialize_value(value);
    }

private:
    static std::expected<StoryRenderRequest, std::string> deserialize_value(
        const nlohmann::json& value);
};

}  // namespace wim_dax::story_studio
