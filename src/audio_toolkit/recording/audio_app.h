#pragma once

// What the recording side of the audio subsystem asks of the application: the sound server,
// the windows' event sink, the settings, its folders and the lid state. The application fills
// it in once at setup; tests fill it with their own pieces.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_host.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_types.h"

namespace wim_dax::audio_toolkit::recording {

struct AudioApp {
    std::shared_ptr<platform::audio::AudioHost> audio;
    // None: events are dropped.
    std::shared_ptr<platform::EventSink> events;
    // A copy of the current settings, read at every step that depends on them.
    std::function<settings::AppSettings()> get_settings;
    // Changes a fresh copy of the settings and stores it under the settings' one update lock,
    // announcing the change.
    std::function<void(const std::function<void(settings::AppSettings&)>&)> update_settings;
    std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir;
    // A path relative to the resource folder ("resources/..."), made absolute.
    std::function<std::expected<std::filesystem::path, std::string>(std::string_view)>
        resolve_resource_path;
    // None: the lid counts as open.
    std::function<bool()> lid_closed;
};

// Sends the event; a failure to deliver it is ignored.
void emit_event(const AudioApp& app, std::string_view event, const nlohmann::json& payload);

}  // namespace wim_dax::audio_toolkit::recording
