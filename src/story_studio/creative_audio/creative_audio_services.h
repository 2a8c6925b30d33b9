#pragma once

// What the creative-audio operations reach of the application.

#include <functional>
#include <optional>
#include <string>

#include "platform/bridge/event_sink.h"
#include "platform/threads/command_thread.h"
#include "settings/settings_service.h"

namespace wim_dax::story_studio::creative_audio {

struct CreativeAudioServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    // Detached threads: the download command waits for its answer, so the references above
    // outlive them.
    threads::ThreadStarter start_thread = threads::spawn_detached;
    // The user's Hugging Face read token, looked up for each download; none is fine.
    std::function<std::optional<std::string>()> hugging_face_token = [] {
        return std::optional<std::string>();
    };
};

}  // namespace wim_dax::story_studio::creative_audio
