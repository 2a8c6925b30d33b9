#pragma once

// The start and stop sounds of the sound themes: finding the file of the current theme,
// playing it on the chosen output at the feedback volume, and whether the user's own sounds
// are in place.

#include <filesystem>
#include <optional>
#include <string_view>

#include "audio_toolkit/recording/audio_app.h"
#include "settings/settings_enums.h"

namespace wim_dax::audio_toolkit::recording {

enum class SoundKind { Start, Stop };

struct CustomSounds {
    bool start = false;  // custom_start.wav is in the application data directory
    bool stop = false;   // custom_stop.wav is there
};

// None when the folder or resource cannot be resolved. A custom file is not checked for.
std::optional<std::filesystem::path> resolve_feedback_sound_path(const AudioApp& app,
                                                                 settings::SoundTheme theme,
                                                                 SoundKind kind);

// Plays to the end with the output device and volume of the current settings; failures are
// logged only.
void play_feedback_sound(const AudioApp& app, const std::filesystem::path& path);

// The same on a new thread, not waited for.
void spawn_feedback_sound(const AudioApp& app, std::filesystem::path path);

// `kind` is "start" or "stop".
bool custom_sound_exists(const AudioApp& app, std::string_view kind);

}  // namespace wim_dax::audio_toolkit::recording
