// Muting the output while a recording runs, and putting the previous mute state back.

#include "audio_toolkit/recording/recording_manager.h"
#include "platform/log/log.h"
#include "settings/app_settings.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

constexpr std::string_view kLog = "wim_dax::managers::audio";

// Failures change nothing and are not reported.
void set_output_muted(platform::audio::AudioHost& host, bool muted) {
    (void)host.set_output_muted(muted);
}

}  // namespace

void AudioRecordingManager::set_mute_override(std::optional<bool> mute) {
    std::lock_guard lock(mute_override_mutex_);
    mute_override_ = mute;
}

void AudioRecordingManager::apply_mute_while_recording() {
    const auto settings = app_.get_settings();
    bool wanted = settings.mute_while_recording;
    {
        std::lock_guard lock(mute_override_mutex_);
        // An override wins in both directions: false keeps the output audible although the setting
        // asks for a mute, and none leaves the setting in force.
        wanted = mute_override_.value_or(wanted);
    }
    if (settings.audio_ducking_enabled && stream_open_ && *is_recording_) {
        spawn_audio_ducking_thread(app_.audio, is_recording_, ducking_);
    }
    // The exchange stands last so that the flag is set only when the mute goes ahead. A second
    // call finds it already true and returns, which keeps the saved state from being overwritten
    // with the mute applied here.
    if (!wanted || !stream_open_ || !*is_recording_ || mute_applied_.exchange(true)) {
        return;
    }
    const auto state = app_.audio->output_muted();
    {
        std::lock_guard lock(saved_mute_mutex_);
        saved_mute_ = state ? std::optional<bool>(*state) : std::nullopt;
    }
    set_output_muted(*app_.audio, true);
    log::debug(kLog, "Mute applied");
}

void AudioRecordingManager::restore_output_mute() {
    // Swapping the flag lets one of several concurrent callers do the restoring; with no mute
    // applied the call changes nothing.
    if (!mute_applied_.exchange(false)) {
        return;
    }
    std::optional<bool> saved;
    {
        std::lock_guard lock(saved_mute_mutex_);
        saved = std::exchange(saved_mute_, std::nullopt);
    }
    // An unreadable earlier state ends with the output unmuted.
    set_output_muted(*app_.audio, saved.value_or(false));
    log::debug(kLog, "Mute restored to previous state");
}

void AudioRecordingManager::release_recording_state() {
    // Cleared here so that one recording's override does not carry over to the next.
    set_mute_override(std::nullopt);
    spawn_ducking_restore_thread(app_.audio, ducking_);
    restore_output_mute();
}

}  // namespace wim_dax::audio_toolkit::recording
