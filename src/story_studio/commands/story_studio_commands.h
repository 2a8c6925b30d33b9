#pragma once

// The story studio's page commands joined to the application's dispatcher.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::story_studio {

// Playback and reveal use the app's task runtime, settings and opener when it has them.
std::expected<void, std::string> register_story_studio_commands(
    platform::CommandDispatcher& dispatcher, const shell::AppHandle& app);

}  // namespace wim_dax::story_studio
