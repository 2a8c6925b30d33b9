#pragma once

// The one way the application sounds a file: decoded while it plays on the chosen output
// device, blocking the caller until the end or until the stop flag is set.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/audio/audio_host.h"

namespace wim_dax::audio_toolkit::playback {

struct PlaybackTiming {
    // How often the end and the stop flag are looked at.
    std::chrono::milliseconds poll{50};
    // An output that takes no audio for this long has stopped: the playback ends with an error.
    std::chrono::milliseconds stall_limit{5000};
};

// No device name, or exactly "Default", plays on the system default output; a name that
// matches no device plays there too, after a warning. Errors carry the failing facility's text.
std::expected<void, std::string> play_audio_file(platform::audio::AudioHost& host,
                                                 const std::filesystem::path& path,
                                                 const std::optional<std::string>& output_device,
                                                 float volume, const std::atomic<bool>& stop,
                                                 const PlaybackTiming& timing = {});

}  // namespace wim_dax::audio_toolkit::playback
