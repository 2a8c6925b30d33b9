/*
 * Declares the two adapters that connect dictation to the real desktop, each holding the object it
 * forwards to: the front application reader is owned alone, the recording manager is shared.
 */
#pragma once

// The layers of a real run: the front application of the session's route and the recording
// manager.

#include <memory>

#include "actions/dictation/dictation_layers.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "platform/front_app/front_app.h"

namespace wim_dax::actions::dictation {

class DesktopFrontApplication final : public FrontApplication {
public:
    std::expected<ActiveAppContext, std::string> frontmost_app_context() override;
    std::optional<pid_t> frontmost_app_pid() override;

private:
    // Opened once when the adapter is built and kept for its lifetime, so each query uses the same
    // reader. The unique_ptr also makes the adapter impossible to copy.
    std::unique_ptr<platform::front_app::FrontApp> front_ = platform::front_app::open_front_app();
};

class RecordingManagerRecorder final : public DictationRecorder {
public:
    // `manager` must not be null: the methods dereference it without a check. Shared ownership
    // keeps it alive as long as this recorder.
    explicit RecordingManagerRecorder(
        std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager)
        : manager_(std::move(manager)) {}

    std::expected<void, std::string> try_start_recording(const std::string& binding_id) override;
    bool is_recording() const override;
    void play_recording_feedback_sound() override;
    void apply_mute_while_recording() override;
    void set_mute_override(std::optional<bool> mute) override;
    void release_recording_state() override;
    void spawn_stop_sound(settings::SoundTheme theme) override;
    std::optional<audio_toolkit::recording::StoppedRecording> stop_recording(
        const std::string& binding_id) override;

private:
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager_;
};

}  // namespace wim_dax::actions::dictation
