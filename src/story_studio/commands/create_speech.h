#pragma once

// Create Speech: a text spoken with an unsaved voice preset, filed as a one-line story. The
// run has a thread of its own beside the render queue; it cannot be cancelled and announces
// its end with `story-audio-updated`, whatever the outcome.

#include <expected>
#include <string>
#include <string_view>

#include "platform/shell/app.h"
#include "story_studio/story_command_requests.h"
#include "story_studio/story_render_records.h"

namespace wim_dax::story_studio {

// Checks the request and starts the run; answers before any audio exists.
std::expected<StoryRenderEnqueueResult, std::string> generate_create_speech_audio(
    const shell::AppHandle& app, const CreateSpeechAudioRequest& request);

// Whether a square-bracket pair, else a parenthesis pair, holds anything but white space.
bool has_expression_tag(std::string_view text);

}  // namespace wim_dax::story_studio
