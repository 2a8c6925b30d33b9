#pragma once

// The one shared object through which the application records the microphone. It decides when
// the stream is open (always, or around recordings with a linger), builds the recorder with its
// voice-activity gate and callbacks, chooses the device, runs one recording at a time, reacts to
// a failing stream, and holds and undoes the output mute and ducking of a recording.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_toolkit/acoustic_profile.h"
#include "audio_toolkit/audio_ducking.h"
#include "audio_toolkit/audio_recorder.h"
#include "audio_toolkit/pre_roll.h"
#include "audio_toolkit/recording/audio_app.h"
#include "audio_toolkit/recording/mic_level.h"
#include "audio_toolkit/recording/monotonic_clock.h"
#include "audio_toolkit/unfinished_recording.h"
#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit::recording {

enum class MicrophoneMode { AlwaysOn = 0, OnDemand = 1 };

using VoiceGateFactory = std::function<std::expected<std::unique_ptr<VoiceDetector>, std::string>(
    const std::filesystem::path& model_path, AcousticProfile profile)>;

struct RecordingManagerOptions {
    // None: the steady clock.
    std::shared_ptr<MonotonicClock> clock;
    // None: the Silero gate tuned for the profile.
    VoiceGateFactory voice_gate;
    // Where each recording is written as it is made; none: recordings are kept in memory only.
    std::shared_ptr<UnfinishedRecordings> unfinished;
    // The microphone the launch opened for its dictation: the first opening of the stream takes
    // it when it is the device chosen, and closes it otherwise.
    std::shared_ptr<PreRoll> pre_roll;
};

// Recordings of at least one but under 16000 samples are padded with zeros to 20000.
void pad_short_recording(std::vector<float>& samples);

struct StoppedRecording {
    std::vector<float> samples;  // 16 kHz mono, a short one padded
    // The same audio on disk until its entry is stored; none when it could not be written.
    std::shared_ptr<UnfinishedRecording> file;
};

class AudioRecordingManager : public std::enable_shared_from_this<AudioRecordingManager> {
public:
    // With `always_on_microphone` set, opens the stream at once; a failure is logged and sent
    // as "recording-error", and the manager is returned all the same.
    static std::shared_ptr<AudioRecordingManager> create(AudioApp app,
                                                         RecordingManagerOptions options = {});
    ~AudioRecordingManager();
    AudioRecordingManager(const AudioRecordingManager&) = delete;
    AudioRecordingManager& operator=(const AudioRecordingManager&) = delete;

    // The stream
    std::expected<void, std::string> start_microphone_stream();
    void stop_microphone_stream();
    bool stream_open() const { return stream_open_.load(); }

    // Recordings, one binding at a time
    // The moment the keys of the next recording went down, where it is known before the start
    // arrives (a desktop's binding that launches the program's command takes a while): an open
    // stream's recording begins a moment before it. Forgotten when no start follows soon.
    void note_press(std::chrono::steady_clock::time_point pressed);
    std::expected<void, std::string> try_start_recording(const std::string& binding_id);
    // None when no recording of that binding runs.
    std::optional<StoppedRecording> stop_recording(const std::string& binding_id);
    // The recording and its file are dropped (the file stays while the folder keeps them).
    void cancel_recording();
    bool is_recording() const { return is_recording_->load(); }
    // The binding whose recording runs.
    std::optional<std::string> recording_binding();
    // None when recordings are kept in memory only.
    const std::shared_ptr<UnfinishedRecordings>& unfinished_recordings() const {
        return options_.unfinished;
    }
    // The running recording so far (its last `limit` samples) and how many it holds in all.
    std::optional<RecordingSnapshot> snapshot_recording(std::optional<std::size_t> limit);
    // The running recording's samples from `from` on and its speech runs; after it stopped,
    // its runs until the next recording starts. None without a recorder.
    std::optional<SpeechRuns> speech_runs(std::size_t from);
    // The start sound of the current theme, when feedback sounds are on; blocks while it plays.
    void play_recording_feedback_sound();

    // Output mute and ducking of a recording
    // This recording's override of `mute_while_recording`, from the matched write rule.
    void set_mute_override(std::optional<bool> mute);
    void apply_mute_while_recording();
    void release_recording_state();

    // Modes, linger and rebuilds
    MicrophoneMode microphone_mode() const;
    std::expected<void, std::string> set_microphone_mode(MicrophoneMode mode);
    // Closes an idle on-demand stream 10 s from now, unless a newer recording starts.
    void schedule_stream_linger();
    // Builds the recorder again from the current settings, reopening an open stream.
    std::expected<void, std::string> rebuild_recorder();
    // The recording slot taken without waiting, for a change no recording may overlap; none
    // while someone else holds it. `recording` tells whether a recording has the slot.
    struct RecordingSlotHold {
        std::unique_lock<std::mutex> lock;
        bool recording = false;
    };
    std::optional<RecordingSlotHold> try_hold_recording_slot();
    // Drops the recorder and marks the stream failed, so that the next start builds both anew.
    void discard_failed_stream();
    bool stream_failed() const { return stream_failed_->load(); }
    // Takes a new microphone choice: an open stream is reopened on it, a closed one gets a new
    // recorder. During a recording the change waits until the recording ends.
    std::expected<void, std::string> change_input_device();

    // The window that asked for the levels gets them alone while no recording runs; none:
    // every window.
    void send_levels_to(std::optional<std::string> window) {
        mic_level_->send_to(std::move(window));
    }

    const AudioApp& app() const { return app_; }

private:
    struct LingerState;

    AudioRecordingManager(AudioApp app, RecordingManagerOptions options);

    std::expected<std::unique_ptr<AudioRecorder>, std::string> build_recorder();
    // A file for the recording that starts; none (warned) when it cannot be made.
    std::shared_ptr<UnfinishedRecording> create_unfinished_file();
    std::expected<std::filesystem::path, std::string> vad_model_path();
    std::optional<platform::audio::DeviceId> choose_input_device();
    // The noted press, once, when it is recent.
    std::optional<std::chrono::steady_clock::time_point> take_noted_press();
    // The options' pre-roll, once; under the recorder lock.
    std::optional<PreRollCapture> take_pre_roll(
        const std::optional<platform::audio::DeviceId>& device);
    void end_recording_steps();
    std::expected<void, std::string> switch_input_device();
    void apply_pending_device_change();

    void restore_output_mute();
    void close_idle_stream(std::uint64_t epoch);
    static void run_stream_linger_worker(std::shared_ptr<LingerState> linger,
                                         std::weak_ptr<AudioRecordingManager> manager);
    static void on_stream_error(const std::weak_ptr<AudioRecordingManager>& manager,
                                const std::shared_ptr<std::atomic<bool>>& stream_failed,
                                std::string text);
    static void handle_stream_failure(const std::weak_ptr<AudioRecordingManager>& manager,
                                      const std::string& text);

    AudioApp app_;
    RecordingManagerOptions options_;
    std::shared_ptr<MicLevelEmitter> mic_level_;

    std::mutex binding_mutex_;  // taken before the recorder lock
    std::optional<std::string> current_binding_;
    std::shared_ptr<UnfinishedRecording> current_file_;  // under the binding lock
    std::mutex press_mutex_;
    std::optional<std::chrono::steady_clock::time_point> noted_press_;
    mutable std::mutex mode_mutex_;  // never held while taking the recorder lock
    MicrophoneMode mode_;
    std::mutex vad_path_mutex_;
    std::optional<std::filesystem::path> vad_model_path_;
    std::mutex recorder_mutex_;
    std::unique_ptr<AudioRecorder> recorder_;

    std::atomic<bool> stream_open_{false};
    std::shared_ptr<std::atomic<bool>> is_recording_;
    std::shared_ptr<std::atomic<bool>> stream_failed_;
    std::atomic<std::uint64_t> stream_epoch_{0};
    std::atomic<bool> device_change_pending_{false};

    std::shared_ptr<LingerState> linger_;
    std::shared_ptr<SharedDuckingState> ducking_;
    std::atomic<bool> mute_applied_{false};
    std::mutex saved_mute_mutex_;
    std::optional<bool> saved_mute_;
    std::mutex mute_override_mutex_;
    std::optional<bool> mute_override_;
};

}  // namespace wim_dax::audio_toolkit::recording
