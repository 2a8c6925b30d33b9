#pragma once

// Playing one library file at a time, stopping it, and showing a file in the file manager.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/audio_host.h"
#include "platform/opener/opener.h"
#include "platform/tasks/task_runtime.h"
#include "settings/settings_copy.h"

namespace wim_dax::story_studio {

struct StoryPlaybackServices {
    std::shared_ptr<platform::audio::AudioHost> audio;
    std::function<settings::SettingsCopy()> get_settings;
    std::shared_ptr<tasks::TaskRuntime> runtime;  // the blocking pool the playback occupies
};

// Stops the playback started before it, then plays `path` until its end or until it is
// stopped or replaced; a stopped or replaced playback is a success.
std::expected<void, std::string> play_story_audio(const StoryPlaybackServices& services,
                                                  const std::string& path);

// Stops the playing story file, if any.
void stop_story_audio();

std::expected<void, std::string> reveal_story_audio(opener::Opener& opener,
                                                    const std::string& path);

}  // namespace wim_dax::story_studio
