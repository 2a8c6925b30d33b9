#include "audio_toolkit/recording/feedback_sounds.h"

#include <atomic>
#include <system_error>

#include <fmt/core.h>

#include "audio_toolkit/playback/audio_playback.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "settings/app_settings.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_feedback";

std::string_view kind_name(SoundKind kind) {
    return kind == SoundKind::Start ? "start" : "stop";
}

}  // namespace

std::optional<std::filesystem::path> resolve_feedback_sound_path(const AudioApp& app,
                                                                 settings::SoundTheme theme,
                                                                 SoundKind kind) {
    if (theme == settings::SoundTheme::Custom) {
        auto folder = app.app_data_dir();
        if (!folder) {
            return std::nullopt;
        }
        return *folder / fmt::format("custom_{}.wav", kind_name(kind));
    }
    const std::string_view theme_name = theme == settings::SoundTheme::Pop ? "pop" : "marimba";
    auto resolved =
        app.resolve_resource_path(fmt::format("resources/{}_{}.wav", theme_name, kind_name(kind)));
    if (!resolved) {
        return std::nullopt;
    }
    return std::move(*resolved);
}

void play_feedback_sound(const AudioApp& app, const std::filesystem::path& path) {
    const auto settings = app.get_settings();
    // Nothing sets it: a feedback sound always plays to its end.
    const std::atomic<bool> never_stop{false};
    const auto played = playback::play_audio_file(*app.audio, path, settings.selected_output_device,
                                                  settings.audio_feedback_volume, never_stop);
    if (!played) {
        log::error(kLog, "Failed to play sound '{}': {}", path.string(), played.error());
    }
}

void spawn_feedback_sound(const AudioApp& app, std::filesystem::path path) {
    // Detached: the audio app is a set of shared pointers and functions it holds by copy.
    const auto started = threads::spawn_detached(
        {}, [app, path = std::move(path)] { play_feedback_sound(app, path); });
    if (!started) {
        log::error(kLog, "Failed to start the feedback sound: {}", started.error());
    }
}

bool custom_sound_exists(const AudioApp& app, std::string_view kind) {
    auto folder = app.app_data_dir();
    if (!folder) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(*folder / fmt::format("custom_{}.wav", kind), error);
}

}  // namespace wim_dax::audio_toolkit::recording
