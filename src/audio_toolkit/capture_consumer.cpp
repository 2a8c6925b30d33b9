#include "audio_toolkit/capture_consumer.h"

#include <algorithm>
#include <chrono>

#include "audio_toolkit/delivery_clock.h"
#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::chrono::milliseconds kChunkWait{50};
// The longest a stop waits for the sound of the release moment.
constexpr std::chrono::milliseconds kReleaseWait{1500};
// A stream open longer than this when a recording starts is counted from that start: what it
// failed to deliver while idle says nothing of the recording.
constexpr std::chrono::seconds kFreshStream{5};
// A recording shorter than this is a tap: its stop does not wait for the release's sound.
constexpr std::chrono::milliseconds kShortestHeardRecording{300};

using Clock = std::chrono::steady_clock;

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

class CaptureConsumer {
public:
    explicit CaptureConsumer(CaptureConsumerArgs args)
        : path_(std::move(args.path)),
          samples_(std::move(args.samples)),
          recycle_(std::move(args.recycle)),
          commands_(std::move(args.commands)),
          stream_errors_(std::move(args.stream_errors)),
          dropped_chunks_(std::move(args.dropped_chunks)),
          stream_error_callback_(std::move(args.stream_error_callback)),
          early_(std::move(args.early)),
          delivery_(args.path.capture_rate, Clock::now()) {
        if (early_) {
            // The stream ran before the loop did: what it heard is counted from its start.
            const auto heard = std::chrono::microseconds(
                static_cast<std::int64_t>(early_->chunks.size()) * 1'000'000 /
                std::max<std::uint32_t>(args.path.capture_rate, 1));
            delivery_.restart(delivery_.since() - heard);
            delivery_.delivered(early_->chunks.size());
        }
    }

    void run() {
        while (true) {
            auto chunk = samples_.recv_timeout(kChunkWait);
            forget_stale_early_audio();
            if (chunk) {
                take_chunk(std::move(*chunk));
            } else if (chunk.error() == RecvError::Closed) {
                return;
            }
            report_dropped_chunks();
            forward_stream_error();
            if (!serve_commands()) {
                return;
            }
        }
    }

private:
    void take_chunk(std::vector<float> chunk) {
        const auto arrived = Clock::now();
        delivery_.delivered(chunk.size());
        if (early_ && !path_.recording()) {
            early_->chunks.push(std::move(chunk));
            return;
        }
        path_.push_chunk(chunk, arrived);
        chunk.clear();
        recycle_.send(std::move(chunk));
    }

    // Takes the chunks until the stream has delivered what it heard at `released`.
    void take_until(Clock::time_point released) {
        const auto began = Clock::now();
        const auto deadline = began + kReleaseWait;
        while (!delivery_.has_reached(released)) {
            const auto now = Clock::now();
            if (now >= deadline) {
                log::warn(kLog,
                          "The microphone had not delivered the sound of the release after "
                          "{} ms; the recording ends without it",
                          kReleaseWait.count());
                return;
            }
            auto chunk = samples_.recv_timeout(
                std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                             std::chrono::milliseconds(1),
                         kChunkWait));
            if (chunk) {
                take_chunk(std::move(*chunk));
            } else if (chunk.error() == RecvError::Closed) {
                return;
            }
        }
        log::debug(
            kLog, "The sound of the release arrived {} ms after the stop",
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
    }

    std::vector<float> stop_recording(std::optional<Clock::time_point> released) {
        // A tap shorter than a syllable holds no word to wait for, and a stream that delivers
        // nothing would hold every quick toggle up to the whole wait.
        if (released && *released - recording_began_ >= kShortestHeardRecording) {
            take_until(*released);
        }
        return path_.stop(samples_);
    }

    void forget_stale_early_audio() {
        if (early_ && std::chrono::steady_clock::now() >= early_->keep_until) {
            log::debug(kLog, "The audio heard before the first recording is forgotten");
            early_.reset();
        }
    }

    // The first recording begins with what the stream heard before it, in the order heard.
    void start_recording(std::shared_ptr<UnfinishedRecording> file,
                         std::optional<Clock::time_point> since) {
        path_.start(std::move(file), since);
        recording_began_ = Clock::now();
        if (Clock::now() - delivery_.since() > kFreshStream) {
            delivery_.restart(Clock::now());
        }
        forget_stale_early_audio();
        if (!early_) {
            return;
        }
        // What is still queued was heard before the start too, and is held to the same bound.
        while (auto queued = samples_.try_recv()) {
            delivery_.delivered(queued->size());
            early_->chunks.push(std::move(*queued));
        }
        const std::size_t samples = early_->chunks.size();
        const auto now = Clock::now();
        for (const auto& chunk : early_->chunks.take()) {
            path_.push_chunk(chunk, now);
        }
        early_.reset();
        log::debug(kLog, "The recording begins with {} samples heard before it started", samples);
    }

    void report_dropped_chunks() {
        if (!dropped_chunks_) {
            return;
        }
        const std::uint64_t dropped = dropped_chunks_->load();
        if (dropped > last_dropped_) {
            log::error(kLog,
                       "Capture callback dropped {} audio chunk(s); the consumer channel is "
                       "closed",
                       dropped - last_dropped_);
            last_dropped_ = dropped;
        }
    }

    void forward_stream_error() {
        if (error_forwarded_) {
            return;
        }
        auto error = stream_errors_.try_recv();
        if (!error) {
            return;
        }
        error_forwarded_ = true;
        if (stream_error_callback_) {
            stream_error_callback_(std::move(*error));
        }
    }

    // False when the loop is to end.
    bool serve_commands() {
        while (auto command = commands_.try_recv()) {
            const bool go_on =
                std::visit(Overloaded{
                               [&](RecorderCommand::Start& start) {
                                   start_recording(std::move(start.file), start.since);
                                   return true;
                               },
                               [&](RecorderCommand::Stop& stop) {
                                   stop.reply.send(stop_recording(stop.released));
                                   return true;
                               },
                               [&](RecorderCommand::Snapshot& snapshot) {
                                   snapshot.reply.send(path_.snapshot(snapshot.limit));
                                   return true;
                               },
                               [&](RecorderCommand::Runs& runs) {
                                   runs.reply.send(path_.speech_runs(runs.from));
                                   return true;
                               },
                               [](RecorderCommand::Shutdown&) { return false; },
                           },
                           command->action);
            if (!go_on) {
                return false;
            }
        }
        return true;
    }

    CapturePath path_;
    Receiver<std::vector<float>> samples_;
    Sender<std::vector<float>> recycle_;
    Receiver<RecorderCommand> commands_;
    Receiver<std::string> stream_errors_;
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_chunks_;
    StreamErrorCallback stream_error_callback_;
    std::uint64_t last_dropped_ = 0;
    bool error_forwarded_ = false;
    std::optional<EarlyAudio> early_;
    DeliveryClock delivery_;
    Clock::time_point recording_began_;
};

}  // namespace

void run_capture_consumer(CaptureConsumerArgs args) {
    CaptureConsumer(std::move(args)).run();
}

}  // namespace wim_dax::audio_toolkit
