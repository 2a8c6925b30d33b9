#pragma once

// The microphone recorder: one input device turned into recordings. Opening starts a worker
// thread that opens the stream, reports once, and then runs the capture consumer loop until
// the recorder is closed; start, stop and snapshot are commands to that loop.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_toolkit/acoustic_profile.h"
#include "audio_toolkit/capture_callbacks.h"
#include "audio_toolkit/capture_consumer.h"
#include "audio_toolkit/enhancement_model.h"
#include "audio_toolkit/level_meter.h"
#include "audio_toolkit/pre_roll.h"
#include "audio_toolkit/voice_detector.h"
#include "platform/audio/audio_host.h"
#include "platform/threads/thread.h"

namespace wim_dax::audio_toolkit {

// Copied into every worker the recorder starts.
struct RecorderConfig {
    std::optional<EnhancementModel> enhancement;
    // None: every frame of a recording counts as speech.
    std::shared_ptr<SharedVoiceDetector> voice_gate;
    LevelCallback level_callback;
    // Called once per opened stream with the text of its first failure.
    StreamErrorCallback stream_error_callback;
    CaptureTuning tuning;
};

// Everything the worker thread owns from its start.
struct RecorderWorkerArgs {
    std::shared_ptr<platform::audio::AudioHost> host;
    platform::audio::DeviceId device;
    std::optional<EnhancementModel> enhancement;
    CaptureChannels capture;
    Sender<std::string> stream_error_sender;
    // The one report to the opener: success or the failure's text.
    Sender<std::expected<void, std::string>> init;
    // For the consumer loop.
    Receiver<std::vector<float>> samples;
    Sender<std::vector<float>> recycle;
    Receiver<RecorderCommand> commands;
    Receiver<std::string> stream_errors;
    std::shared_ptr<SharedVoiceDetector> voice_gate;
    LevelCallback level_callback;
    StreamErrorCallback stream_error_callback;
    CaptureTuning tuning;
    // A stream already playing, taken instead of opening the device; its channels replace
    // those above.
    std::optional<PreRollCapture> adopted;
};

void recorder_worker(RecorderWorkerArgs args);

class AudioRecorder {
public:
    AudioRecorder(std::shared_ptr<platform::audio::AudioHost> host, RecorderConfig config);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Opens the device, or the default input device when none is given; does nothing when
    // already open. With `adopted` (a pre-roll of that device) its stream is taken instead, and
    // the first recording begins with what it heard.
    std::expected<void, std::string> open(std::optional<platform::audio::DeviceId> device,
                                          std::optional<PreRollCapture> adopted = std::nullopt);
    // Closed: succeeds without effect. The file, when given, receives the recording as it grows.
    // A stream that was open already gives the recording what it heard from a moment before
    // `pressed` (by default now) on, the time a hand takes from the first key to the last.
    std::expected<void, std::string> start(
        std::shared_ptr<UnfinishedRecording> file = nullptr,
        std::optional<std::chrono::steady_clock::time_point> pressed = std::nullopt);
    // The recording as 16 kHz mono samples, up to the sound heard now; closed: an empty list.
    std::expected<std::vector<float>, std::string> stop();
    // The recording as it stands, for one that is thrown away: no wait for the sound of now.
    std::expected<std::vector<float>, std::string> stop_at_once();
    // A copy of the running recording so far; closed: nothing and 0.
    std::expected<RecordingSnapshot, std::string> snapshot(std::optional<std::size_t> limit);
    // The recording's samples from `from` on and its speech runs (see CapturePath); closed:
    // none recorded.
    std::expected<SpeechRuns, std::string> speech_runs(std::size_t from);
    // Ends the worker and waits for it; closed: nothing happens.
    void close();

    bool is_open() const { return commands_.has_value(); }
    const std::optional<platform::audio::DeviceId>& device() const { return device_; }

private:
    // Sends the command `make` builds around a reply channel and waits for the worker's
    // answer; without a worker, an empty answer.
    template <typename Reply, typename Make>
    std::expected<Reply, std::string> ask(Make make);
    std::expected<std::vector<float>, std::string> stop_with(
        std::optional<std::chrono::steady_clock::time_point> released);

    std::shared_ptr<platform::audio::AudioHost> host_;
    RecorderConfig config_;
    std::optional<Sender<RecorderCommand>> commands_;
    std::optional<platform::audio::DeviceId> device_;
    std::optional<threads::Thread> worker_;
};

}  // namespace wim_dax::audio_toolkit
