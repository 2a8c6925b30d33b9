#pragma once

// The page's side of the story render queue: queue a render, cancel one, list the jobs.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/shell/app.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_render_records.h"

namespace wim_dax::story_studio {

// Decodes the `request` argument and queues it; a request that does not decode never reaches
// the queue and is refused with the bridge's text.
std::expected<StoryRenderEnqueueResult, std::string> render_story_audio(
    const shell::AppHandle& app, const nlohmann::json& arguments);

void cancel_story_render(shell::App& app, std::string_view render_id);

std::vector<StoryRenderJobSummary> list_story_render_jobs();

}  // namespace wim_dax::story_studio
