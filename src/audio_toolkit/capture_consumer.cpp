#include "audio_toolkit/capture_consumer.h"

#include <chrono>

#include "platform/logging/log.h"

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
        : args_(std::move(args)), path_(std::move(args_.path)) {}

    void run() {
        while (true) {
            auto chunk = args_.samples.recv_timeout(kChunkWait);
            if (chunk) {
                path_.push_chunk(*chunk);
                chunk->clear();
                args_.recycle.send(std::move(*chunk));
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
    void report_dropped_chunks() {
        if (!args_.dropped_chunks) {
            return;
        }
        const std::uint64_t dropped = args_.dropped_chunks->load();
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
        auto error = args_.stream_errors.try_recv();
        if (!error) {
            return;
        }
        error_forwarded_ = true;
        if (args_.stream_error_callback) {
            args_.stream_error_callback(std::move(*error));
        }
    }

    // False when the loop is to end.
    bool serve_commands() {
        while (auto command = args_.commands.try_recv()) {
            const bool go_on =
                std::visit(Overloaded{
                               [&](RecorderCommand::Start&) {
                                   path_.start();
                                   return true;
                               },
                               [&](RecorderCommand::Stop& stop) {
                                   stop.reply.send(path_.stop(args_.samples));
                                   return true;
                               },
                               [&](RecorderCommand::Snapshot& snapshot) {
                                   snapshot.reply.send(path_.snapshot(snapshot.limit));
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

    CaptureConsumerArgs args_;
    CapturePath path_;
    std::uint64_t last_dropped_ = 0;
    bool error_forwarded_ = false;
};

}  // namespace

void run_capture_consumer(CaptureConsumerArgs args) {
    CaptureConsumer(std::move(args)).run();
}

}  // namespace wim_dax::audio_toolkit
