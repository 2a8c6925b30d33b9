#include "audio_toolkit/capture_consumer.h"

#include <chrono>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::chrono::milliseconds kChunkWait{50};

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
          early_(std::move(args.early)) {}

    void run() {
        while (true) {
            auto chunk = samples_.recv_timeout(kChunkWait);
            forget_stale_early_audio();
            if (chunk && early_ && !path_.recording()) {
                early_->chunks.push(std::move(*chunk));
            } else if (chunk) {
                path_.push_chunk(*chunk);
                chunk->clear();
                recycle_.send(std::move(*chunk));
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
    void forget_stale_early_audio() {
        if (early_ && std::chrono::steady_clock::now() >= early_->keep_until) {
            log::debug(kLog, "The audio heard before the first recording is forgotten");
            early_.reset();
        }
    }

    // The first recording begins with what the stream heard before it, in the order heard.
    void start_recording(std::shared_ptr<UnfinishedRecording> file) {
        path_.start(std::move(file));
        forget_stale_early_audio();
        if (!early_) {
            return;
        }
        // What is still queued was heard before the start too, and is held to the same bound.
        while (auto queued = samples_.try_recv()) {
            early_->chunks.push(std::move(*queued));
        }
        const std::size_t samples = early_->chunks.size();
        for (const auto& chunk : early_->chunks.take()) {
            path_.push_chunk(chunk);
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
                                   start_recording(std::move(start.file));
                                   return true;
                               },
                               [&](RecorderCommand::Stop& stop) {
                                   stop.reply.send(path_.stop(samples_));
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
};

}  // namespace

void run_capture_consumer(CaptureConsumerArgs args) {
    CaptureConsumer(std::move(args)).run();
}

}  // namespace wim_dax::audio_toolkit
