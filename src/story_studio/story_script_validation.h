#pragma once

// A render request checked against the cast, the saved voice presets and the project's sounds,
// and turned into the plan the render follows. The first fault ends it with its message.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "settings/voice_presets.h"
#include "story_studio/story_audio_item.h"
#include "story_studio/story_render_request.h"
#include "story_studio/story_sound_tags.h"

namespace wim_dax::story_studio {

struct StoryScriptLine {
    std::uint32_t line_number = 0;       // counts every script line from 1, blank ones too
    std::optional<std::string> speaker;  // trimmed, case kept; none for a line of sound tags
    std::vector<StoryLineSegment> segments;
};

struct StoryRenderPlan {
    std::map<std::string, settings::TtsVoicePreset> cast_presets;  // by ASCII-lower-cased name
    std::vector<StoryScriptLine> lines;
    std::string project_key;
    std::map<std::string, StoryAudioItem> sound_list;  // the project's sounds by id
    std::map<std::uint32_t, std::string> line_instructions;
    bool expression_tags_used = false;
    bool inline_prompt_used = false;
};

std::expected<StoryRenderPlan, std::string> validate_story_render(
    const StoryRenderRequest& request, std::span<const settings::TtsVoicePreset> presets);

// Whether the text holds a bracketed or parenthesised group with something in it.
bool holds_story_expression(std::string_view text);

}  // namespace wim_dax::story_studio
