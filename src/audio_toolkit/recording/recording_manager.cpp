/*
 * Runs one microphone recording at a time over an input stream that can stay open between
 * recordings. A start claims the binding slot, opens or reuses the stream, and gives the recorder
 * a file and a noted key press. A stop or cancel frees the slot, ends the capture and runs shared
 * closing steps for mute, device change and linger. The binding lock comes before the recorder
 * lock, and code holding the recorder lock must not call the methods that open or stop the stream,
 * since they take it themselves.
 */
#include "audio_toolkit/recording/recording_manager.h"

#include <fmt/chrono.h>

#include "audio_toolkit/device_listing.h"
#include "audio_toolkit/enhancement_model.h"
#include "audio_toolkit/recording/feedback_sounds.h"
#include "audio_toolkit/recording/stream_linger.h"
#include "audio_toolkit/vad_smoother.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "settings/app_settings.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

constexpr std::string_view kLog = "wim_dax::managers::audio";
constexpr std::string_view kVadModel = "resources/models/silero_vad_v4.onnx";
constexpr std::size_t kOneSecond = 16000;
constexpr std::size_t kPaddedLength = 20000;
// A press older than this when its start arrives belongs to no start.
constexpr std::chrono::seconds kPressKept{2};

AcousticProfile acoustic_profile(settings::AcousticProfile profile) {
    return profile == settings::AcousticProfile::Quiet ? AcousticProfile::Quiet
                                                       : AcousticProfile::Normal;
}

std::expected<std::unique_ptr<VoiceDetector>, std::string> silero_gate(
    const std::filesystem::path& model_path, AcousticProfile profile) {
    auto gate = build_voice_activity_gate(model_path, profile);
    if (!gate) {
        return std::unexpected(gate.error());
    }
    return std::unique_ptr<VoiceDetector>(std::move(*gate));
}

}  // namespace

// The result can be longer than that of a longer recording: 15999 samples grow to 20000, which is
// 1.25 s at 16 kHz, while 16000 stay as they are. An empty vector stays empty, so a recording that
// captured nothing remains recognisable.
void pad_short_recording(std::vector<float>& samples) {
    if (!samples.empty() && samples.size() < kOneSecond) {
        samples.resize(kPaddedLength, 0.0f);
    }
}

AudioRecordingManager::AudioRecordingManager(AudioApp app, RecordingManagerOptions options)
    : app_(std::move(app)),
      options_(std::move(options)),
      mode_(MicrophoneMode::OnDemand),
      is_recording_(std::make_shared<std::atomic<bool>>(false)),
      stream_failed_(std::make_shared<std::atomic<bool>>(false)),
      linger_(std::make_shared<LingerState>()),
      ducking_(std::make_shared<SharedDuckingState>()) {
    // Set in the body and not in the initializer list: the class declares mic_level_ before
    // is_recording_, and members are initialized in declaration order, so the emitter would
    // otherwise receive a null flag.
    mic_level_ = std::make_shared<MicLevelEmitter>(app_.events, is_recording_);
    if (!options_.clock) {
        options_.clock = steady_monotonic_clock();
    }
    if (!options_.voice_gate) {
        options_.voice_gate = silero_gate;
    }
    // Copied after the default is filled in, so the linger and the options share one clock.
    linger_->clock = options_.clock;
}

std::shared_ptr<AudioRecordingManager> AudioRecordingManager::create(
    AudioApp app, RecordingManagerOptions options) {
    // The constructor is private, which rules out make_shared. The shared pointer must exist
    // before the stream is opened, because build_recorder calls weak_from_this, which gives an
    // empty pointer until then.
    std::shared_ptr<AudioRecordingManager> manager(
        new AudioRecordingManager(std::move(app), std::move(options)));
    const bool always_on = manager->app_.get_settings().always_on_microphone;
    manager->mode_ = always_on ? MicrophoneMode::AlwaysOn : MicrophoneMode::OnDemand;
    if (!always_on) {
        return manager;
    }
    if (auto opened = manager->start_microphone_stream(); !opened) {
        const auto text =
            fmt::format("Failed to open always-on microphone during startup: {}", opened.error());
        log::warn(kLog, "{}", text);
        emit_event(manager->app_, "recording-error", text);
    }
    return manager;
}

AudioRecordingManager::~AudioRecordingManager() {
    std::optional<threads::Thread> worker;
    bool on_worker = false;
    {
        std::lock_guard lock(linger_->mutex);
        linger_->shutdown = true;
        // The thread is moved out under the lock but joined after it is released, since a worker
        // waking from its wait has to retake this mutex before it can see the shutdown flag.
        worker = std::move(linger_->worker);
        on_worker = linger_->worker_id == std::this_thread::get_id();
    }
    linger_->ready.notify_all();
    // The worker itself may drop the last reference while it closes an idle stream.
    if (worker && worker->joinable()) {
        // A thread cannot join itself, so when the destructor runs on the worker the thread is let
        // go to finish alone.
        if (on_worker) {
            worker->detach();
        } else {
            worker->join();
        }
    }
    std::lock_guard lock(recorder_mutex_);
    if (stream_open_) {
        restore_audio_ducking(*app_.audio, *ducking_);
        restore_output_mute();
    }
    recorder_.reset();
}

std::expected<void, std::string> AudioRecordingManager::start_microphone_stream() {
    // Taken before the lock, so the logged duration includes any wait for another holder of the
    // recorder.
    const auto started = std::chrono::steady_clock::now();
    std::lock_guard lock(recorder_mutex_);
    if (stream_open_) {
        if (!*stream_failed_) {
            log::debug(kLog, "Microphone stream already active");
            return {};
        }
        log::warn(kLog, "Previous microphone stream failed; rebuilding it");
        if (recorder_) {
            recorder_->close();
        }
        // Marked closed before the steps that can fail: if building or opening returns an error
        // below, the stream is not left looking open.
        stream_open_ = false;
    }
    // A mute still owed by a recording is undone before the state is cleared, so the output
    // never stays muted.
    restore_output_mute();
    {
        std::lock_guard saved(saved_mute_mutex_);
        saved_mute_.reset();
    }
    // An existing recorder is reused with the settings it was built from; current settings are
    // read for the gate and enhancement only when a new one is built.
    if (!recorder_) {
        auto built = build_recorder();
        if (!built) {
            return std::unexpected(built.error());
        }
        recorder_ = std::move(*built);
    }
    const auto device = choose_input_device();
    // The pre-roll is used up by this attempt even if the opening fails. The recorder itself is
    // kept, so a later attempt goes straight to opening it.
    if (auto opened = recorder_->open(device, take_pre_roll(device)); !opened) {
        return std::unexpected("Failed to open recorder: " + opened.error());
    }
    stream_open_ = true;
    *stream_failed_ = false;
    log::info(
        kLog, "Microphone stream initialized in {}",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started));
    return {};
}

std::expected<std::filesystem::path, std::string> AudioRecordingManager::vad_model_path() {
    // Held through the resolving, so concurrent callers wait for one result. Only a success is
    // remembered; after an error the next call resolves again.
    std::lock_guard lock(vad_path_mutex_);
    if (vad_model_path_) {
        return *vad_model_path_;
    }
    auto resolved = app_.resolve_resource_path(kVadModel);
    if (!resolved) {
        return std::unexpected("Failed to resolve VAD path: " + resolved.error());
    }
    if (!text::is_valid_utf8(resolved->native())) {
        return std::unexpected("VAD path contains invalid UTF-8");
    }
    vad_model_path_ = *resolved;
    return *resolved;
}

std::expected<std::unique_ptr<AudioRecorder>, std::string> AudioRecordingManager::build_recorder() {
    // Comes before the gate factory, so a path that cannot be resolved fails the build even when
    // the options supply their own factory.
    const auto model_path = vad_model_path();
    if (!model_path) {
        return std::unexpected(model_path.error());
    }
    const auto settings = app_.get_settings();
    const auto profile = acoustic_profile(settings.acoustic_profile);
    auto gate = options_.voice_gate(*model_path, profile);
    if (!gate) {
        return std::unexpected(gate.error());
    }
    // The manager owns the recorder and the recorder's config holds this callback, so a shared
    // pointer here would form a cycle and the manager would never be destroyed. The failure flag
    // is captured separately and stays valid without the manager.
    std::weak_ptr<AudioRecordingManager> self = weak_from_this();
    RecorderConfig config{
        .enhancement = live_enhancement_model(settings.audio_enhancement_enabled,
                                              settings.audio_enhancement_model),
        .voice_gate = std::make_shared<SharedVoiceDetector>(std::move(*gate)),
        .level_callback =
            [levels = mic_level_](std::vector<float> bands) { levels->emit(std::move(bands)); },
        .stream_error_callback =
            [self, failed = stream_failed_](std::string text) {
                on_stream_error(self, failed, std::move(text));
            },
        .tuning = capture_tuning(profile)};
    return std::make_unique<AudioRecorder>(app_.audio, std::move(config));
}

std::optional<PreRollCapture> AudioRecordingManager::take_pre_roll(
    const std::optional<platform::audio::DeviceId>& device) {
    // Emptied at the first call, whatever comes of it, so later openings get no pre-roll.
    const auto pre_roll = std::exchange(options_.pre_roll, nullptr);
    if (!pre_roll) {
        return std::nullopt;
    }
    auto capture = pre_roll->hand_over();
    // With no particular device chosen, the capture is kept whichever microphone it came from. On
    // a mismatch the local capture is destroyed by the return.
    if (capture && device && *device != pre_roll->device()) {
        log::info(kLog, "The microphone opened at launch is not the one chosen; closed it");
        return std::nullopt;
    }
    return capture;
}

std::optional<platform::audio::DeviceId> AudioRecordingManager::choose_input_device() {
    const auto settings = app_.get_settings();
    const bool lid_closed = app_.lid_closed && app_.lid_closed();
    // The clamshell choice counts only when the lid is closed and such a microphone is set. With
    // the lid closed and none set, the normal selection applies, as it does when no lid query was
    // supplied.
    const auto& wanted = lid_closed && settings.clamshell_microphone ? settings.clamshell_microphone
                                                                     : settings.selected_microphone;
    if (!wanted) {
        return std::nullopt;
    }
    const auto devices = list_input_devices(*app_.audio);
    if (!devices) {
        log::debug(kLog, "Failed to list devices, using default: {}", devices.error());
        return std::nullopt;
    }
    // Names must match exactly, and the first of several devices with the same name is taken. A
    // chosen microphone that is not in the list ends as none, just like no choice at all.
    for (const auto& device : *devices) {
        if (device.name == *wanted) {
            return device.device;
        }
    }
    return std::nullopt;
}

void AudioRecordingManager::stop_microphone_stream() {
    std::lock_guard lock(recorder_mutex_);
    if (!stream_open_) {
        return;
    }
    spawn_ducking_restore_thread(app_.audio, ducking_);
    restore_output_mute();
    if (recorder_) {
        // A recording still running is cut off here and its result discarded; the flag is cleared
        // before the recorder closes.
        if (*is_recording_) {
            (void)recorder_->stop_at_once();
            *is_recording_ = false;
        }
        recorder_->close();
    }
    stream_open_ = false;
    log::debug(kLog, "Microphone stream stopped");
}

void AudioRecordingManager::note_press(std::chrono::steady_clock::time_point pressed) {
    std::lock_guard lock(press_mutex_);
    noted_press_ = pressed;
}

std::optional<std::chrono::steady_clock::time_point> AudioRecordingManager::take_noted_press() {
    std::lock_guard lock(press_mutex_);
    // The press is removed even when it proves too old, so it cannot attach to a later start. One
    // noted 300 ms ago is returned, one noted 2.5 s ago is dropped.
    const auto pressed = std::exchange(noted_press_, std::nullopt);
    if (!pressed) {
        return std::nullopt;
    }
    const auto since = std::chrono::steady_clock::now() - *pressed;
    if (since > kPressKept) {
        return std::nullopt;
    }
    log::debug(kLog, "The keys went down {} before the recording starts",
               std::chrono::duration_cast<std::chrono::milliseconds>(since));
    return pressed;
}

std::expected<void, std::string> AudioRecordingManager::try_start_recording(
    const std::string& binding_id) {
    // Raised before any check or lock, so it also moves for a start that is then refused.
    ++stream_epoch_;
    // A second start is refused before the stream is touched: rebuilding a failed stream here
    // would throw away what the running recording has captured.
    std::lock_guard binding(binding_mutex_);
    if (current_binding_) {
        return std::unexpected("Already recording");
    }
    // An always-on stream that is not open (its opening failed without a stream failure
    // being reported) is opened too, so a recording never silently captures nothing.
    if (microphone_mode() == MicrophoneMode::OnDemand || *stream_failed_ || !stream_open_) {
        // Must run before the recorder lock is taken below, because it locks the same
        // non-recursive mutex. In on-demand mode a healthy stream still open from the last
        // recording is simply reused.
        if (auto opened = start_microphone_stream(); !opened) {
            log::error(kLog, "Failed to open microphone stream: {}", opened.error());
            return std::unexpected(opened.error());
        }
    }
    auto file = create_unfinished_file();
    // Read after the stream is open, so the time spent opening counts towards the two seconds a
    // press is kept.
    const auto pressed = take_noted_press();
    std::lock_guard lock(recorder_mutex_);
    if (!recorder_ || !recorder_->start(file, pressed)) {
        return std::unexpected("Recorder not available");
    }
    *is_recording_ = true;
    // The slot is claimed only once the recorder has started; each failure above returns with it
    // still free for another try.
    current_binding_ = binding_id;
    current_file_ = std::move(file);
    log::debug(kLog, "Recording started for binding {}", binding_id);
    return {};
}

// Failing to make the file does not stop the recording: the start goes on with a null file.
std::shared_ptr<UnfinishedRecording> AudioRecordingManager::create_unfinished_file() {
    if (!options_.unfinished) {
        return nullptr;
    }
    auto file = options_.unfinished->create();
    if (!file) {
        log::warn(kLog, "The recording is kept in memory only: {}", file.error());
        return nullptr;
    }
    return std::move(*file);
}

std::optional<std::string> AudioRecordingManager::recording_binding() {
    // A start holds this lock while it opens the stream, so the call can block for as long as that
    // takes.
    std::lock_guard binding(binding_mutex_);
    return current_binding_;
}

std::optional<StoppedRecording> AudioRecordingManager::stop_recording(
    const std::string& binding_id) {
    std::shared_ptr<UnfinishedRecording> file;
    {
        std::lock_guard binding(binding_mutex_);
        // An empty slot never equals a string, so this covers both no recording and one started by
        // another binding.
        if (current_binding_ != binding_id) {
            return std::nullopt;
        }
        current_binding_.reset();
        file = std::move(current_file_);
    }
    std::vector<float> samples;
    {
        std::lock_guard lock(recorder_mutex_);
        if (!recorder_) {
            log::error(kLog, "Recorder not available");
        } else if (auto stopped = recorder_->stop()) {
            samples = std::move(*stopped);
        } else {
            log::error(kLog, "stop() failed: {}", stopped.error());
        }
    }
    *is_recording_ = false;
    end_recording_steps();
    pad_short_recording(samples);
    return StoppedRecording{std::move(samples), std::move(file)};
}

void AudioRecordingManager::cancel_recording() {
    {
        std::lock_guard binding(binding_mutex_);
        // A cancel without a recording ends here, so it neither touches the mute nor schedules
        // another linger.
        if (!current_binding_) {
            return;
        }
        current_binding_.reset();
        current_file_.reset();
    }
    {
        std::lock_guard lock(recorder_mutex_);
        if (recorder_) {
            (void)recorder_->stop_at_once();
        }
    }
    *is_recording_ = false;
    end_recording_steps();
}

// What follows the end of every recording, stopped or cancelled.
void AudioRecordingManager::end_recording_steps() {
    release_recording_state();
    apply_pending_device_change();
    // An always-on stream stays open after a recording, so no closing is scheduled for it.
    if (microphone_mode() == MicrophoneMode::OnDemand) {
        schedule_stream_linger();
    }
}

std::optional<RecordingSnapshot> AudioRecordingManager::snapshot_recording(
    std::optional<std::size_t> limit) {
    // Checked before the lock, so an idle caller gets its answer without waiting for a stream that
    // is being opened or closed.
    if (!*is_recording_) {
        return std::nullopt;
    }
    std::lock_guard lock(recorder_mutex_);
    if (!recorder_) {
        log::error(kLog, "Recorder not available");
        return std::nullopt;
    }
    auto snapshot = recorder_->snapshot(limit);
    if (!snapshot) {
        log::error(kLog, "snapshot() failed: {}", snapshot.error());
        return std::nullopt;
    }
    return std::move(*snapshot);
}

std::optional<SpeechRuns> AudioRecordingManager::speech_runs(std::size_t from) {
    // The recording flag is deliberately not consulted here, unlike in the snapshot, because the
    // runs can still be asked for after the stop.
    std::lock_guard lock(recorder_mutex_);
    if (!recorder_) {
        return std::nullopt;
    }
    auto runs = recorder_->speech_runs(from);
    if (!runs) {
        log::error(kLog, "speech_runs() failed: {}", runs.error());
        return std::nullopt;
    }
    return std::move(*runs);
}

void AudioRecordingManager::play_recording_feedback_sound() {
    const auto settings = app_.get_settings();
    if (!settings.audio_feedback) {
        return;
    }
    if (const auto path =
            resolve_feedback_sound_path(app_, settings.sound_theme, SoundKind::Start)) {
        play_feedback_sound(app_, *path);
    }
}

}  // namespace wim_dax::audio_toolkit::recording
