// What opens and closes the microphone stream without an explicit request: the two modes and
// the switch between them, the linger after an on-demand recording, the reaction to a failing
// stream, and rebuilding the recorder for new settings or a new device.

#include "audio_toolkit/recording/recording_manager.h"
#include "audio_toolkit/recording/stream_linger.h"
#include "platform/log/log.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

constexpr std::string_view kLog = "wim_dax::managers::audio";
constexpr std::chrono::seconds kLinger{10};

}  // namespace

MicrophoneMode AudioRecordingManager::microphone_mode() const {
    std::lock_guard lock(mode_mutex_);
    return mode_;
}

std::expected<void, std::string> AudioRecordingManager::set_microphone_mode(MicrophoneMode mode) {
    std::unique_lock lock(mode_mutex_);
    if (mode == mode_) {
        return {};
    }
    if (mode == MicrophoneMode::AlwaysOn) {
        lock.unlock();
        if (auto opened = start_microphone_stream(); !opened) {
            return std::unexpected(opened.error());
        }
    } else if (!*is_recording_) {
        lock.unlock();
        stop_microphone_stream();
    }
    // A recording in progress keeps the stream; its end schedules the linger.
    if (!lock.owns_lock()) {
        lock.lock();
    }
    mode_ = mode;
    return {};
}

void AudioRecordingManager::schedule_stream_linger() {
    const auto deadline = options_.clock->now() + kLinger;
    {
        std::lock_guard lock(linger_->mutex);
        linger_->deadline = deadline;
        linger_->epoch = stream_epoch_.load();
        if (!linger_->worker_running) {
            auto worker = threads::spawn({.name = "mic-stream-linger"},
                                         [linger = linger_, self = weak_from_this()] {
                                             run_stream_linger_worker(linger, self);
                                         });
            if (worker) {
                linger_->worker = std::move(*worker);
                linger_->worker_running = true;
            } else {
                log::error(kLog, "Failed to start the microphone linger worker: {}",
                           worker.error());
            }
        }
    }
    linger_->ready.notify_all();
}

void AudioRecordingManager::run_stream_linger_worker(std::shared_ptr<LingerState> linger,
                                                     std::weak_ptr<AudioRecordingManager> manager) {
    std::unique_lock lock(linger->mutex);
    linger->worker_id = std::this_thread::get_id();
    while (!linger->shutdown) {
        if (!linger->deadline || linger->clock->now() < *linger->deadline) {
            linger->clock->wait(linger->ready, lock, linger->deadline);
            continue;
        }
        linger->deadline.reset();
        const std::uint64_t epoch = linger->epoch;
        lock.unlock();
        if (auto owner = manager.lock()) {
            owner->close_idle_stream(epoch);
        }
        lock.lock();
    }
}

void AudioRecordingManager::close_idle_stream(std::uint64_t epoch) {
    if (microphone_mode() == MicrophoneMode::AlwaysOn) {
        return;
    }
    std::lock_guard lock(recorder_mutex_);
    if (stream_epoch_ != epoch || *is_recording_ || !stream_open_) {
        return;
    }
    spawn_ducking_restore_thread(app_.audio, ducking_);
    restore_output_mute();
    if (recorder_) {
        recorder_->close();
    }
    // Logged before the flag flips: whoever sees the stream closed also finds the line.
    log::debug(kLog, "Microphone stream stopped for epoch {}", epoch);
    stream_open_ = false;
}

void AudioRecordingManager::on_stream_error(const std::weak_ptr<AudioRecordingManager>& manager,
                                            const std::shared_ptr<std::atomic<bool>>& stream_failed,
                                            std::string text) {
    *stream_failed = true;
    // Detached: it holds the manager weakly and does nothing once it is gone.
    const auto started = threads::spawn_detached(
        {}, [manager, text = std::move(text)] { handle_stream_failure(manager, text); });
    if (!started) {
        log::error(kLog, "Failed to react to the microphone stream failure: {}", started.error());
    }
}

void AudioRecordingManager::handle_stream_failure(
    const std::weak_ptr<AudioRecordingManager>& manager, const std::string& text) {
    const auto owner = manager.lock();
    if (!owner) {
        log::warn(kLog, "Microphone stream failed before the recording manager was available: {}",
                  text);
        return;
    }
    if (owner->is_recording()) {
        log::warn(kLog, "Microphone stream failed mid-recording: {}", text);
        emit_event(owner->app_, "recording-error",
                   fmt::format("Microphone stopped delivering audio ({}). Stop dictation to keep "
                               "what was captured; the microphone is reconnected on the next "
                               "recording.",
                               text));
        return;
    }
    log::warn(kLog, "Microphone stream failed while idle: {}", text);
    owner->stop_microphone_stream();
    if (owner->microphone_mode() != MicrophoneMode::AlwaysOn) {
        return;
    }
    if (auto reopened = owner->start_microphone_stream(); !reopened) {
        const auto message =
            fmt::format("Failed to reopen the always-on microphone after a stream failure: {}",
                        reopened.error());
        log::warn(kLog, "{}", message);
        emit_event(owner->app_, "recording-error", message);
    }
}

std::expected<void, std::string> AudioRecordingManager::rebuild_recorder() {
    const bool was_open = stream_open_;
    if (was_open) {
        stop_microphone_stream();
    }
    {
        std::lock_guard lock(recorder_mutex_);
        recorder_.reset();
    }
    if (was_open) {
        return start_microphone_stream();
    }
    return {};
}

std::optional<AudioRecordingManager::RecordingSlotHold>
AudioRecordingManager::try_hold_recording_slot() {
    std::unique_lock lock(binding_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::nullopt;
    }
    const bool recording = current_binding_.has_value();
    return RecordingSlotHold{std::move(lock), recording};
}

void AudioRecordingManager::discard_failed_stream() {
    std::lock_guard lock(recorder_mutex_);
    recorder_.reset();
    *stream_failed_ = true;
}

std::expected<void, std::string> AudioRecordingManager::change_input_device() {
    // Holding the binding keeps a recording from starting while the stream is switched.
    std::lock_guard binding(binding_mutex_);
    if (current_binding_) {
        device_change_pending_ = true;
        log::info(kLog, "The new microphone is taken when the recording in progress ends");
        return {};
    }
    return switch_input_device();
}

std::expected<void, std::string> AudioRecordingManager::switch_input_device() {
    if (stream_open_) {
        stop_microphone_stream();
        return start_microphone_stream();
    }
    std::lock_guard lock(recorder_mutex_);
    recorder_.reset();
    return {};
}

void AudioRecordingManager::apply_pending_device_change() {
    if (!device_change_pending_.exchange(false)) {
        return;
    }
    auto changed = change_input_device();
    if (changed) {
        return;
    }
    const auto message = fmt::format("Failed to update selected device: {}", changed.error());
    log::warn(kLog, "{}", message);
    if (microphone_mode() == MicrophoneMode::AlwaysOn) {
        emit_event(app_, "recording-error", message);
    }
}

}  // namespace wim_dax::audio_toolkit::recording
