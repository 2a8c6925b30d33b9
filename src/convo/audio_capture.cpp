/*
 * Records the default input on a thread of its own and turns the result into WAV bytes. The start
 * spawns the worker and waits until it reports a running stream; the device callback then appends
 * mono samples to a buffer shared with the worker. The stop sends one command carrying a reply
 * channel, receives the samples, joins the worker, resamples if needed and encodes. Closing the
 * command channel without a command also ends the worker. Saving to disk is a separate step that
 * takes the finished bytes.
 */
#include "convo/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/core.h>

#include "audio_toolkit/wav_header.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::convo {
namespace {

namespace audio = platform::audio;
namespace fs = std::filesystem;
constexpr std::string_view kLog = "wim_dax::convo";
constexpr std::uint32_t kCaptureRate = 16000;

// Written by the device callback and read by the worker, so `samples` is touched only under
// `mutex`. It grows for as long as the stream runs: at 48 kHz that is 48,000 floats, or 192,000
// bytes, a second.
struct SampleBuffer {
    std::mutex mutex;
    std::vector<float> samples;
};

// Integer formats are scaled to about -1 to 1: for signed input 32767 gives 1.0 and -32768
// slightly less than -1; for unsigned input 0 gives -1 and 65535 gives 1. Floats pass as they are,
// even outside that range, and are limited only when the WAV is written.
template <typename T>
float to_float(T value) {
    if constexpr (std::is_same_v<T, float>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        return static_cast<float>(value) / 32767.0f;
    } else {
        return static_cast<float>(value) / 65535.0f * 2.0f - 1.0f;
    }
}

// Converts one block of interleaved samples to mono and appends it.
template <typename T>
audio::InputDataCallback append_mono(std::shared_ptr<SampleBuffer> buffer, std::uint16_t channels) {
    return [buffer = std::move(buffer), channels](std::span<const std::byte> bytes) {
        const std::size_t count = bytes.size() / sizeof(T);
        std::vector<float> mono;
        // One place per whole frame and one more for a cut-off frame, so the pushes below do not
        // reallocate.
        mono.reserve(channels > 1 ? count / channels + 1 : count);
        float sum = 0.0f;
        std::size_t in_frame = 0;
        for (std::size_t i = 0; i < count; ++i) {
            T value;
            // The block is plain bytes with no promised alignment for `T`, so each sample is
            // copied out rather than read through a cast pointer.
            std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
            if (channels <= 1) {
                mono.push_back(to_float(value));
                continue;
            }
            sum += to_float(value);
            // A frame is averaged over its channels: stereo 0.5 and -0.1 become 0.2.
            if (++in_frame == channels) {
                mono.push_back(sum / static_cast<float>(channels));
                sum = 0.0f;
                in_frame = 0;
            }
        }
        // A block that ends inside a frame still yields a sample. The sum is divided by the full
        // channel count, so missing channels count as silence, and nothing is carried into the
        // next block.
        if (in_frame > 0) {
            mono.push_back(sum / static_cast<float>(channels));
        }
        // Taken only after the conversion, so the lock is held just for the append.
        const std::lock_guard lock(buffer->mutex);
        buffer->samples.insert(buffer->samples.end(), mono.begin(), mono.end());
    };
}

struct CaptureStream {
    std::unique_ptr<audio::Stream> stream;
    std::shared_ptr<SampleBuffer> buffer;
    std::uint32_t sample_rate = 0;
};

// On success the stream is already playing and the callback may be filling the buffer before this
// returns. The callback and the returned struct each hold a share of the buffer, so neither
// depends on the other's lifetime.
std::expected<CaptureStream, std::string> build_capture_stream(audio::AudioHost& host) {
    const auto device = host.default_input_device();
    if (!device) {
        return std::unexpected("No input device available");
    }
    const auto config = host.default_input_config(*device);
    if (!config) {
        return std::unexpected(fmt::format("Failed to get input config: {}", config.error()));
    }
    auto buffer = std::make_shared<SampleBuffer>();
    audio::InputDataCallback on_data;
    switch (config->format) {
        case audio::SampleFormat::F32:
            on_data = append_mono<float>(buffer, config->channels);
            break;
        case audio::SampleFormat::I16:
            on_data = append_mono<std::int16_t>(buffer, config->channels);
            break;
        case audio::SampleFormat::U16:
            on_data = append_mono<std::uint16_t>(buffer, config->channels);
            break;
        default:
            return std::unexpected(fmt::format("Unsupported input sample format: {}",
                                               audio::sample_format_name(config->format)));
    }
    auto stream = host.build_input_stream(
        *device, *config, std::move(on_data),
        [](std::string error) { log::error(kLog, "Convo audio capture error: {}", error); });
    if (!stream) {
        return std::unexpected(fmt::format("Failed to build input stream: {}", stream.error()));
    }
    if (auto played = (*stream)->play(); !played) {
        return std::unexpected(fmt::format("Failed to start capture: {}", played.error()));
    }
    log::debug(kLog, "Convo audio capture started ({}Hz, {} ch)", config->sample_rate,
               config->channels);
    return CaptureStream{std::move(*stream), std::move(buffer), config->sample_rate};
}

}  // namespace

// The stream lives in this function's `capture`, so each way out also drops the stream. One
// message goes to `ready` on either path, because the starting thread is blocked until it hears
// something.
void run_capture_worker(audio::AudioHost& host, const threads::Sender<CaptureReady>& ready,
                        threads::Receiver<CaptureCommand> commands) {
    auto capture = build_capture_stream(host);
    if (!capture) {
        ready.send(std::unexpected(capture.error()));
        return;
    }
    ready.send(CaptureReady());
    const auto command = commands.recv();
    // No command means that the sending side was closed; nobody waits for samples, so they are
    // dropped with the stream.
    if (!command) {
        return;
    }
    CaptureReply reply{.sample_rate = capture->sample_rate};
    {
        // The stream is still running here, so the samples are copied under the lock. Blocks that
        // arrive after the copy are not part of the recording.
        const std::lock_guard lock(capture->buffer->mutex);
        reply.samples = capture->buffer->samples;
    }
    command->reply.send(std::move(reply));
}

ConvoAudioCapture::ConvoAudioCapture(std::shared_ptr<audio::AudioHost> host,
                                     std::chrono::milliseconds reply_timeout, CaptureWorker worker)
    : host_(std::move(host)), reply_timeout_(reply_timeout), worker_body_(std::move(worker)) {}

ConvoAudioCapture::~ConvoAudioCapture() {
    const std::lock_guard lock(capturing_mutex_);
    {
        const std::lock_guard commands(command_mutex_);
        // Must come before the join: a worker waiting in `recv()` ends only when a command arrives
        // or the channel closes, so joining first could wait for ever.
        capture_command_tx_.reset();
    }
    const std::lock_guard worker(worker_mutex_);
    if (capture_worker_ && capture_worker_->joinable()) {
        capture_worker_->join();
    }
}

// Holds `capturing_mutex_` until the worker has answered, so a second start, a stop or a
// `capturing()` call waits for the outcome. The members change only after a good answer, which
// lets a failed start be tried again.
std::expected<void, std::string> ConvoAudioCapture::start() {
    const std::lock_guard lock(capturing_mutex_);
    if (audio_capturing_) {
        return std::unexpected("Already capturing");
    }
    auto [command_tx, command_rx] = threads::make_channel<CaptureCommand>();
    auto [ready_tx, ready_rx] = threads::make_bounded_channel<CaptureReady>(1);
    // The closure is not mutable, so a receiver captured directly would be const and could not be
    // moved out. Through the shared pointer it can be handed to the body.
    auto commands = std::make_shared<threads::Receiver<CaptureCommand>>(std::move(command_rx));
    // Host and body are copied into the closure instead of reaching them through `this`, which
    // matters when the thread is detached later.
    auto worker = threads::spawn({.name = "convo-capture"},
                                 [host = host_, body = worker_body_, ready = std::move(ready_tx),
                                  commands] { body(*host, ready, std::move(*commands)); });
    if (!worker) {
        return std::unexpected(fmt::format("Failed to start capture worker: {}", worker.error()));
    }
    const auto ready = ready_rx.recv();
    // Either the channel closed without a message or the worker sent an error.
    // `run_capture_worker` returns straight after sending one, so the join is short.
    if (!ready || !*ready) {
        worker->join();
        return std::unexpected(ready ? ready->error()
                                     : std::string("Worker init failed: receiving on a closed "
                                                   "channel"));
    }
    {
        const std::lock_guard commands(command_mutex_);
        capture_command_tx_ = std::move(command_tx);
    }
    {
        const std::lock_guard lock_worker(worker_mutex_);
        // A stop that timed out returns without joining, so the earlier worker may still be held
        // here. It is detached so that the new capture need not wait for it.
        if (capture_worker_ && capture_worker_->joinable()) {
            capture_worker_->detach();
        }
        capture_worker_ = std::move(*worker);
    }
    audio_capturing_ = true;
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> ConvoAudioCapture::stop() {
    const std::lock_guard lock(capturing_mutex_);
    if (!audio_capturing_) {
        return std::unexpected("Not capturing");
    }
    // Cleared before anything can fail, so each error return below still leaves the object ready
    // for a new start.
    audio_capturing_ = false;
    std::optional<threads::Sender<CaptureCommand>> commands;
    {
        const std::lock_guard lock_commands(command_mutex_);
        // Empties the member and keeps the sender in a local, so `command_mutex_` is not held
        // while sending and waiting. The channel closes when the local goes at return.
        commands.swap(capture_command_tx_);
    }
    if (!commands) {
        return std::unexpected("No command channel");
    }
    auto [reply_tx, reply_rx] = threads::make_channel<CaptureReply>();
    if (!commands->send(CaptureCommand{std::move(reply_tx)})) {
        return std::unexpected("Worker thread gone");
    }
    // On a timeout the worker stays in `capture_worker_`; the next start detaches it, or the
    // destructor joins it.
    auto reply = reply_rx.recv_timeout(reply_timeout_);
    if (!reply) {
        return std::unexpected("Timeout waiting for capture data");
    }
    {
        // The worker drops its stream as it ends, so after this join the input has been released
        // before the caller gets the recording.
        const std::lock_guard lock_worker(worker_mutex_);
        if (capture_worker_ && capture_worker_->joinable()) {
            capture_worker_->join();
        }
        capture_worker_.reset();
    }
    if (reply->samples.empty()) {
        return std::unexpected("No audio captured");
    }
    auto samples = reply->sample_rate == kCaptureRate
                       ? std::move(reply->samples)
                       : resample_capture_to_16k(reply->samples, reply->sample_rate);
    log::debug(kLog, "Convo audio capture stopped: {} samples at 16kHz ({:.1f}s)", samples.size(),
               static_cast<double>(samples.size()) / 16000.0);
    return capture_wav_bytes(samples);
}

// Can block for as long as a start or stop is under way, including the wait for the worker's
// reply.
bool ConvoAudioCapture::capturing() {
    const std::lock_guard lock(capturing_mutex_);
    return audio_capturing_;
}

// `rate` must not be zero. Each output index is mapped back to a position in the input and blended
// from the two samples around it. From 44,100 Hz, six samples give floor(2.18) = 2; output 1 lies
// at 2.75625, so it is 0.24375 of sample 2 plus 0.75625 of sample 3.
std::vector<float> resample_capture_to_16k(std::span<const float> samples, std::uint32_t rate) {
    const double ratio = static_cast<double>(kCaptureRate) / static_cast<double>(rate);
    const auto n = samples.size();
    const auto length = static_cast<std::size_t>(std::floor(ratio * static_cast<double>(n)));
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto k = static_cast<std::size_t>(std::floor(position));
        // Keeps the right neighbour inside the input. Going up from 8,000 Hz, three samples give
        // six, and output 5 lies at 2.5, where sample 2 serves as both neighbours.
        const auto k2 = std::min(k + 1, n - 1);
        const auto t = static_cast<float>(position - static_cast<double>(k));
        out[i] = (1.0f - t) * samples[k] + t * samples[k2];
    }
    return out;
}

std::vector<std::uint8_t> capture_wav_bytes(std::span<const float> samples_16k) {
    // The header states the data size, two bytes a sample, so it is worked out before any sample
    // is appended.
    std::string file = audio_toolkit::pcm16_mono_wav_header(
        kCaptureRate, static_cast<std::uint32_t>(samples_16k.size() * 2));
    file.reserve(file.size() + samples_16k.size() * 2);
    for (const float sample : samples_16k) {
        // Clamping comes first because converting a float outside the range of `int16_t` is
        // undefined. So 0.5 becomes 16383 and 1.5 becomes 32767.
        const float scaled = std::clamp(sample * 32767.0f, -32768.0f, 32767.0f);
        audio_toolkit::append_le16(file,
                                   static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
    }
    return {file.begin(), file.end()};
}

// The recording, the path and the extension are all checked before the disk is touched, so a
// refused call leaves no folder or file behind.
std::expected<std::string, std::string> save_audio_capture(std::string_view file_path,
                                                           const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return std::unexpected("No microphone audio was captured.");
    }
    const std::string trimmed(text::trim(file_path));
    if (trimmed.empty()) {
        return std::unexpected("Choose where to save the microphone recording.");
    }
    const fs::path path(trimmed);
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // Only the text after the last dot counts, in any case: "take.WAV" passes, while "take",
    // ".wav" and "take.wav.txt" are refused.
    if (name == ".." || dot == std::string::npos || dot == 0 ||
        text::to_lower_ascii(name.substr(dot + 1)) != "wav") {
        return std::unexpected("Voice cloning recordings must be saved as WAV files.");
    }
    std::error_code error;
    // A bare file name has no parent and goes to the current folder; `create_directories` would
    // report an error for an empty path.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to create recording folder: {}", error.message()));
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so it must come before the check. A failed open,
    // write or flush leaves the stream in a failed state, and the one test below catches all
    // three.
    out.close();
    if (!out) {
        return std::unexpected(
            fmt::format("Failed to save microphone recording: {}", std::strerror(errno)));
    }
    return trimmed;
}

}  // namespace wim_dax::convo
