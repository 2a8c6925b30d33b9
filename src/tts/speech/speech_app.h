#pragma once

// What speech output asks of the application: the settings, whether a dictation records, the
// output device that sounds a file and the supervisor of the local speech servers.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "stt/sidecar.h"

namespace wim_dax::tts {

class SpeechApp {
public:
    virtual ~SpeechApp() = default;
    virtual settings::AppSettings get_settings() = 0;
    // False when no recording manager is there.
    virtual bool is_recording() = 0;
    // Blocks until the file has played or `stop` is set; a stopped playback succeeds.
    virtual std::expected<void, std::string> play_audio_file(
        const std::filesystem::path& path, const std::optional<std::string>& output_device,
        const std::atomic<bool>& stop, float volume) = 0;
    // The supervisor of the local speech servers; none when the application registered none.
    virtual std::shared_ptr<stt::SidecarManager> sidecar_manager() { return nullptr; }
};

// The app's settings now, held so that the caller needs no record definition.
settings::SettingsCopy settings_copy(SpeechApp& app);

}  // namespace wim_dax::tts
