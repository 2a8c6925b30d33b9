#pragma once

// Sound tags inside the dialogue of a story script line: [sound id="..." mode="..." title="..."].

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wim_dax::story_studio {

struct StorySoundTag {
    std::string id;     // trimmed, never empty
    std::string title;  // trimmed; the id when the tag gives none
    bool overlay = false;

    bool operator==(const StorySoundTag&) const = default;
};

// Spoken text between tags, trimmed, never empty.
struct StorySpokenText {
    std::string text;

    bool operator==(const StorySpokenText&) const = default;
};

using StoryLineSegment = std::variant<StorySpokenText, StorySoundTag>;

// The pieces of one line in their order; `line_number` only names the line in messages.
std::expected<std::vector<StoryLineSegment>, std::string> parse_story_sound_tags(
    std::string_view text, std::uint32_t line_number);

}  // namespace wim_dax::story_studio
