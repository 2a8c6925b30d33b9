#pragma once

// What a story render answers and reports: the enqueue result, the finished render and one
// progress report.

#include <cstdint>
#include <optional>
#include <string>

namespace wim_dax::story_studio {

struct StoryRenderEnqueueResult {
    std::string render_id;
    std::uint32_t queue_position = 1;  // 1: the next to be taken

    bool operator==(const StoryRenderEnqueueResult&) const = default;
};

struct StoryRenderOutput {
    std::string render_id;
    std::string output_path;
    std::uint32_t duration_ms = 0;
    std::uint32_t line_count = 0;

    bool operator==(const StoryRenderOutput&) const = default;
};

// The payload of `story-render-progress`.
struct StoryRenderProgress {
    std::string render_id;
    std::uint32_t current_line = 0;
    std::uint32_t total_lines = 0;
    std::optional<std::string> speaker;
    std::string status;  // "validating", "rendering", "assembling" or "complete"

    bool operator==(const StoryRenderProgress&) const = default;
};

}  // namespace wim_dax::story_studio
