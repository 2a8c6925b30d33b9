#pragma once

// A described sound made by an installed creative-audio model and filed in the story audio
// library; a running generation stops when its render id is cancelled.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/app.h"
#include "settings/settings_types.h"
#include "story_studio/story_audio_item.h"
#include "story_studio/story_command_requests.h"

namespace wim_dax::story_studio {

using SoundCancelFlag = std::shared_ptr<std::atomic<bool>>;

// Registers the job's cancel flag, runs the generation on the app's blocking pool and waits for
// it; the command and the local API both call it.
std::expected<StoryAudioItem, std::string> spawn_story_sound_generation(
    const shell::AppHandle& app, const GenerateStorySoundRequest& request);

// The blocking body: checks, the generator's child process, and the filing of the item.
std::expected<StoryAudioItem, std::string> run_story_sound_generation(
    shell::App& app, const settings::AppSettings& settings,
    const GenerateStorySoundRequest& request, const SoundCancelFlag& cancel);

// Sets the flag of the running generation with that render id; an unknown id changes nothing.
void cancel_story_sound_generation(std::string_view render_id);

}  // namespace wim_dax::story_studio
