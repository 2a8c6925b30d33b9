#pragma once

// The body of one story render: validation, a clip per spoken piece (reused where nothing
// changed), the timeline mixed into the story file, the project's `clips.json`, the library
// entry, and the progress reports on the way.

#include <expected>
#include <string>

#include "platform/shell/app.h"
#include "story_studio/render_queue.h"
#include "story_studio/story_render_records.h"
#include "story_studio/story_render_request.h"

namespace wim_dax::story_studio {

// Blocks on the caller's thread. Speech comes from the `StorySpeech` and the voice presets from
// the `settings::SettingsService` of the application state.
std::expected<StoryRenderOutput, std::string> run_story_render(shell::App& app,
                                                               StoryRenderRequest request,
                                                               const StoryCancelFlag& cancel);

}  // namespace wim_dax::story_studio
