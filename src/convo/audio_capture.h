#pragma once

// The conversation's own microphone capture, apart from dictation: one worker thread owns the
// input stream of the system's default input and keeps every sample; the stop answers the
// recording as a 16 kHz mono 16-bit WAV file held in memory. At most one capture runs.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::convo {

struct CaptureReply {
    std::vector<float> samples;  // mono, at the device rate
    std::uint32_t sample_rate = 0;
};

// The worker's only command: stop, answering through `reply`.
struct CaptureCommand {
    threads::Sender<CaptureReply> reply;
};

// What the worker tells the start once its stream runs, or why it could not start one.
using CaptureReady = std::expected<void, std::string>;

// The worker thread's body: builds and starts the stream of the default input, answers
// `ready`, then answers one stop command with every sample kept. Ending drops the stream.
void run_capture_worker(platform::audio::AudioHost& host,
                        const threads::Sender<CaptureReady>& ready,
                        threads::Receiver<CaptureCommand> commands);

using CaptureWorker =
    std::function<void(platform::audio::AudioHost&, const threads::Sender<CaptureReady>&,
                       threads::Receiver<CaptureCommand>)>;

class ConvoAudioCapture {
public:
    // `worker` is the thread's body; tests stand in one that does not answer.
    explicit ConvoAudioCapture(std::shared_ptr<platform::audio::AudioHost> host,
                               std::chrono::milliseconds reply_timeout = std::chrono::seconds(5),
                               CaptureWorker worker = run_capture_worker);
    // Closes the command channel, so that a running worker ends and drops its stream.
    ~ConvoAudioCapture();
    ConvoAudioCapture(const ConvoAudioCapture&) = delete;
    ConvoAudioCapture& operator=(const ConvoAudioCapture&) = delete;

    std::expected<void, std::string> start();
    // The WAV file's bytes; the capture has ended whatever the outcome.
    std::expected<std::vector<std::uint8_t>, std::string> stop();
    bool capturing();

private:
    std::shared_ptr<platform::audio::AudioHost> host_;
    std::chrono::milliseconds reply_timeout_;
    CaptureWorker worker_body_;
    // Lock order: `capturing_mutex_` for a whole start or stop, then the other two.
    std::mutex capturing_mutex_;
    bool audio_capturing_ = false;
    std::mutex command_mutex_;
    std::optional<threads::Sender<CaptureCommand>> capture_command_tx_;
    std::mutex worker_mutex_;
    std::optional<threads::Thread> capture_worker_;
};

// Linear interpolation to 16 kHz; floor(n * 16000 / rate) samples.
std::vector<float> resample_capture_to_16k(std::span<const float> samples, std::uint32_t rate);

// A complete 16 kHz mono 16-bit PCM WAV file; each sample scaled by 32767, clamped and
// truncated toward zero.
std::vector<std::uint8_t> capture_wav_bytes(std::span<const float> samples_16k);

// Writes a recording to a ".wav" path (surrounding white space removed), making its folders;
// answers the path written.
std::expected<std::string, std::string> save_audio_capture(std::string_view file_path,
                                                           const std::vector<std::uint8_t>& bytes);

}  // namespace wim_dax::convo
