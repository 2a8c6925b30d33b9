/*
 * Adapts the platform's front window reader and the recording manager to the interfaces that
 * dictation uses. Calls are passed straight through; the code of its own lies in reducing a front
 * window to the fields dictation needs and in finding and starting the stop sound.
 */
#include "actions/dictation/desktop_layers.h"

#include "audio_toolkit/recording/feedback_sounds.h"

namespace wim_dax::actions::dictation {

namespace recording = audio_toolkit::recording;

std::expected<ActiveAppContext, std::string> DesktopFrontApplication::frontmost_app_context() {
    // Read afresh on each call, so this answer and that of frontmost_app_pid can describe
    // different applications if the focus moves between the two.
    auto front = front_->front_window();
    if (!front) {
        return std::unexpected(front.error());
    }
    return ActiveAppContext{std::move(front->bundle_id), std::move(front->localized_name)};
}

std::optional<pid_t> DesktopFrontApplication::frontmost_app_pid() {
    auto front = front_->front_window();
    // None covers two cases: the front window could not be read, whose error text is dropped here,
    // or it was read but carries no pid.
    return front ? front->pid : std::nullopt;
}

std::expected<void, std::string> RecordingManagerRecorder::try_start_recording(
    const std::string& binding_id) {
    return manager_->try_start_recording(binding_id);
}

bool RecordingManagerRecorder::is_recording() const {
    return manager_->is_recording();
}

void RecordingManagerRecorder::play_recording_feedback_sound() {
    manager_->play_recording_feedback_sound();
}

void RecordingManagerRecorder::apply_mute_while_recording() {
    manager_->apply_mute_while_recording();
}

void RecordingManagerRecorder::set_mute_override(std::optional<bool> mute) {
    manager_->set_mute_override(mute);
}

void RecordingManagerRecorder::release_recording_state() {
    manager_->release_recording_state();
}

std::optional<recording::StoppedRecording> RecordingManagerRecorder::stop_recording(
    const std::string& binding_id) {
    return manager_->stop_recording(binding_id);
}

void RecordingManagerRecorder::spawn_stop_sound(settings::SoundTheme theme) {
    const recording::AudioApp& app = manager_->app();
    // A theme whose stop sound has no resolvable path is skipped silently, so a missing sound
    // never holds up the end of a recording.
    if (auto path =
            recording::resolve_feedback_sound_path(app, theme, recording::SoundKind::Stop)) {
        recording::spawn_feedback_sound(app, std::move(*path));
    }
}

}  // namespace wim_dax::actions::dictation
