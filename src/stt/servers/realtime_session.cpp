/*
 * Runs one live recognition session on the calling thread. run_realtime_session wraps run, which
 * waits for the model, connects the socket and hands a Session to stream_until_command. That loop
 * alternates between waiting for a command and sending newly recorded audio, until a finalize, an
 * abort or a stop ends it. Session counts how much of the recording has gone out, so the last
 * append adds just the remainder. Failures before finalization travel back as return values and
 * are logged once; a failed finalization goes to the requester through its reply.
 */
#include "stt/servers/realtime_session.h"

#include <mutex>
#include <variant>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "stt/servers/realtime_socket.h"
#include "stt/servers/server_http.h"
#include "stt/servers/wire_audio.h"

namespace wim_dax::stt::servers {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
template <typename T>
using Result = std::expected<T, std::string>;

// The final transcript when this message carried one.
using Handled = Result<std::optional<std::string>>;

// The protocol side of a session. start must succeed before stream or finalize is called, and
// incoming text passes through handle, whichever method read it. It is not synchronised: one
// thread makes all the calls.
class Session {
public:
    Session(RealtimeWorker& worker, RealtimeSocket socket)
        : worker_(worker), socket_(std::move(socket)) {}

    // The server speaks first. Its first message counts as readiness whatever its type, unless
    // handle rejects it as an error or as invalid JSON; only then is the configuration sent.
    Result<void> start() {
        auto first = socket_.read(worker_.timings.ready_timeout);
        if (!first) {
            return std::unexpected(
                fmt::format("Realtime STT did not become ready: {}", first.error().message));
        }
        if (auto handled = handle(*first); !handled) {
            return std::unexpected(std::move(handled.error()));
        }
        // The format declared here must agree with what append sends: 16-bit PCM at 16 kHz. With
        // turn detection null, the explicit commit in finalize is what ends the utterance.
        const json update{{"type", "session.update"},
                          {"session",
                           {{"model", worker_.model_source},
                            {"audio",
                             {{"input",
                               {{"format", {{"type", "audio/pcm"}, {"rate", 16000}}},
                                {"transcription", {{"model", worker_.model_source}}},
                                {"turn_detection", nullptr}}}}}}}};
        if (auto sent = send(update); !sent) {
            return sent;
        }
        return drain();
    }

    // One pass: what arrived since the last pass goes out as one append.
    Result<void> stream() {
        // Asks for a bounded number of the newest samples, which normally covers the time since
        // the last pass. Nothing recording, or no growth since then, makes the pass a no-op.
        auto snapshot = worker_.recording(kRealtimeSnapshotSamples);
        if (!snapshot || snapshot->second <= samples_sent_) {
            return {};
        }
        // The snapshot begins after the first unsent sample, so sending it would leave a gap. With
        // 100,000 sent and 180,000 recorded, 64,000 samples begin at 116,000, so 80,000 are
        // requested instead.
        if (start_of(*snapshot) > samples_sent_) {
            snapshot = worker_.recording(snapshot->second - samples_sent_);
            if (!snapshot) {
                return {};
            }
            // The recording can grow between the two requests: at 181,000 samples in total, those
            // 80,000 begin at 101,000. Nothing is sent and samples_sent_ stays put, so a later
            // pass or finalize still covers the whole stretch.
            if (start_of(*snapshot) > samples_sent_) {
                log::warn(kTranscriptionLog,
                          "Realtime STT catch-up snapshot raced recording growth; deferring {} "
                          "samples to the lossless final append",
                          start_of(*snapshot) - samples_sent_);
                return {};
            }
        }
        const auto& samples = snapshot->first;
        // Turns the absolute position into an index within the snapshot. With 100,000 sent and
        // 104,000 recorded, a 64,000-sample snapshot begins at 40,000, so sending starts at index
        // 60,000 and covers 4,000 samples.
        const std::size_t from = samples_sent_ - start_of(*snapshot);
        if (auto sent = append(std::span(samples).subspan(from)); !sent) {
            return sent;
        }
        if (auto drained = drain(); !drained) {
            return drained;
        }
        // The snapshot's total is recorded, not the recorder's current one, so samples that
        // arrived while sending belong to the next pass.
        samples_sent_ = snapshot->second;
        return {};
    }

    // Takes the complete recording, sends what streaming has not covered, commits, and reads until
    // a completed transcript or a failure arrives.
    Result<std::string> finalize(const std::vector<float>& recording) {
        const auto start = Clock::now();
        // subspan requires an offset within the span. A recording shorter than the count already
        // sent gives an empty remainder; append then sends nothing and the commit still follows.
        const std::size_t from = std::min(samples_sent_, recording.size());
        if (auto sent = append(std::span(recording).subspan(from)); !sent) {
            return std::unexpected(std::move(sent.error()));
        }
        if (auto sent = send(json{{"type", "input_audio_buffer.commit"}}); !sent) {
            return std::unexpected(std::move(sent.error()));
        }
        while (true) {
            // The time-out applies to each message, not to the whole wait: every delta that
            // arrives starts a new period.
            auto message = socket_.read(worker_.timings.ready_timeout);
            if (!message) {
                return std::unexpected(fmt::format("Realtime STT finalization did not complete: {}",
                                                   message.error().message));
            }
            auto handled = handle(*message);
            if (!handled) {
                return std::unexpected(std::move(handled.error()));
            }
            // An empty string is still a result. Only nullopt, which handle returns for deltas and
            // unrelated messages, keeps the loop going.
            if (*handled) {
                log::info(
                    kTranscriptionLog, "Realtime STT finalized model '{}' in {}ms",
                    worker_.model_id,
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                        .count());
                return std::move(**handled);
            }
        }
    }

    void close() { socket_.close(); }

private:
    // Absolute position of the snapshot's first sample: the total minus the samples held, or zero
    // where the unsigned subtraction would wrap around.
    static std::size_t start_of(const audio_toolkit::RecordingSnapshot& snapshot) {
        return snapshot.second > snapshot.first.size() ? snapshot.second - snapshot.first.size()
                                                       : 0;
    }

    Result<void> send(const json& message) {
        if (auto sent = socket_.send(message.dump()); !sent) {
            return std::unexpected(
                fmt::format("Failed to send realtime STT message: {}", sent.error()));
        }
        return {};
    }

    Result<void> append(std::span<const float> samples) {
        if (samples.empty()) {
            return {};
        }
        return send(json{{"type", "input_audio_buffer.append"},
                         {"audio", base64_encode(pcm16_bytes(samples))}});
    }

    // Reads until nothing arrives within the streaming time-out; a final transcript is dropped.
    Result<void> drain() {
        while (true) {
            // A time-out is the normal way out, as it means that nothing more is waiting. The
            // limit is per message, so a burst is read to its end, and an error message from the
            // server ends the session here.
            auto message = socket_.read(worker_.timings.stream_timeout);
            if (!message) {
                switch (message.error().kind) {
                    case ReadFailure::TimedOut:
                        return {};
                    case ReadFailure::Closed:
                        return std::unexpected(
                            std::string("Realtime STT connection closed before completion"));
                    case ReadFailure::Other:
                        return std::unexpected(fmt::format(
                            "Failed to read realtime STT response: {}", message.error().message));
                }
            }
            if (auto handled = handle(*message); !handled) {
                return std::unexpected(std::move(handled.error()));
            }
        }
    }

    // Interprets one server message. A value is the final transcript, nullopt means keep reading,
    // and an error ends the session. Messages without a string type and types not listed here are
    // ignored, so additional server events do no harm.
    Handled handle(const std::string& text) {
        json message;
        try {
            message = json::parse(text);
        } catch (const json::exception& error) {
            return std::unexpected(fmt::format("Invalid realtime STT response: {}", error.what()));
        }
        if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
            return std::nullopt;
        }
        const auto type = message["type"].get<std::string>();
        if (type == "conversation.item.input_audio_transcription.delta") {
            if (message.contains("delta") && message["delta"].is_string()) {
                transcript_ += message["delta"].get<std::string>();
                show_transcript();
            }
            return std::nullopt;
        }
        if (type == "conversation.item.input_audio_transcription.completed") {
            if (message.contains("transcript") && message["transcript"].is_string()) {
                return message["transcript"].get<std::string>();
            }
            // A completion without its own text falls back on the deltas collected so far.
            return transcript_;
        }
        if (type == "error") {
            const json* inner = message.contains("error") ? &message["error"] : nullptr;
            const bool has_text = inner != nullptr && inner->is_object() &&
                                  inner->contains("message") && (*inner)["message"].is_string();
            return std::unexpected(
                fmt::format("Realtime STT server error: {}",
                            has_text ? (*inner)["message"].get<std::string>() : "unknown error"));
        }
        return std::nullopt;
    }

    // Trims a copy only. transcript_ keeps its white space because the next delta continues it:
    // "Hello " is shown as "Hello", and after "world" the text is "Hello world". A blank
    // transcript emits no event.
    void show_transcript() const {
        const auto first = transcript_.find_first_not_of(" \t\r\n\f\v");
        if (first == std::string::npos) {
            return;
        }
        const auto last = transcript_.find_last_not_of(" \t\r\n\f\v");
        emit_partial_transcription(worker_.manager.options().events,
                                   transcript_.substr(first, last - first + 1));
    }

    // Refers to the worker held by run_realtime_session, which outlives the session.
    RealtimeWorker& worker_;
    RealtimeSocket socket_;
    // Absolute position in the recording of the first sample not yet sent.
    std::size_t samples_sent_ = 0;
    std::string transcript_;
};

bool stopping(const RealtimeWorker& worker) {
    return *worker.stop || worker.manager.state().shutdown_notice;
}

// Streams until a command ends the session; failures before the final command are returned.
Result<void> stream_until_command(RealtimeWorker& worker, Session& session) {
    if (auto started = session.start(); !started) {
        return started;
    }
    while (true) {
        if (stopping(worker)) {
            session.close();
            return {};
        }
        // This wait also sets the pace of streaming: each time it runs out without a command, one
        // stream pass follows. The stop flags are checked between passes, so they take effect
        // after the current wait or pass.
        auto command = worker.commands.recv_timeout(worker.timings.command_wait);
        if (!command && command.error() == threads::RecvError::Empty) {
            if (auto streamed = session.stream(); !streamed) {
                return streamed;
            }
            continue;
        }
        // An error other than Empty means no command can be received any more, and is treated like
        // an abort.
        if (!command || std::holds_alternative<RealtimeAbort>(*command)) {
            session.close();
            return {};
        }
        auto& finalize = std::get<RealtimeFinalize>(*command);
        auto text = session.finalize(*finalize.samples);
        const bool failed = !text;
        // The failure is delivered to whoever asked for the transcript. The function then returns
        // success, so run_realtime_session does not log it as a streaming failure.
        finalize.reply.send(failed ? RealtimeFinalReply(std::unexpected(std::move(text.error())))
                                   : RealtimeFinalReply(LiveTranscript{.text = std::move(*text)}));
        if (!failed) {
            session.close();
        }
        return {};
    }
}

Result<void> run(RealtimeWorker& worker) {
    auto& manager = worker.manager;
    const auto clock = manager.options().clock;
    // The background load is awaited before load_lock is taken; holding the lock during the wait
    // would block a loader that needs it.
    if (!manager.wait_for_background_load(clock->now() + worker.timings.preload_wait)) {
        return std::unexpected(std::string("Timed out waiting for realtime STT model preload"));
    }
    // Held until run returns, so anything else that takes load_lock waits for the whole session.
    // The stop check and the loaded check come after it because both may have changed during the
    // waits.
    std::lock_guard load(manager.state().load_lock);
    if (stopping(worker)) {
        return {};
    }
    if (!manager.is_loaded(worker.model_id)) {
        return std::unexpected(
            fmt::format("Realtime STT model {} was not ready after preload", worker.model_id));
    }
    auto socket = RealtimeSocket::connect(realtime_url(worker.endpoint, worker.model_source),
                                          worker.timings.ready_timeout);
    if (!socket) {
        return std::unexpected(fmt::format("Failed to connect realtime STT: {}", socket.error()));
    }
    Session session(worker, std::move(*socket));
    return stream_until_command(worker, session);
}

}  // namespace

RecordingTap recording_tap(
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder) {
    // A null recorder is accepted: the tap then reports that nothing records, and stream sends
    // nothing.
    return [recorder = std::move(recorder)](std::size_t newest) {
        return recorder ? recorder->snapshot_recording(newest) : std::nullopt;
    };
}

std::string realtime_url(std::string_view endpoint, std::string_view model_source) {
    std::string url(endpoint);
    if (url.starts_with("http://")) {
        url.replace(0, 7, "ws://");
    }
    return without_trailing_slashes(url) + "/v1/realtime?model=" + percent_encode(model_source);
}

void run_realtime_session(RealtimeWorker worker) {
    try {
        if (auto ran = run(worker); !ran) {
            log::warn(kTranscriptionLog,
                      "Realtime STT provider failed for binding {} and model {}: {}. Final "
                      "transcription will fall back to batch mode.",
                      worker.binding_id, worker.model_id, ran.error());
        }
    } catch (const std::exception& error) {
        // An exception that left a thread's body would terminate the process, so it is logged like
        // an ordinary failure.
        log::warn(kTranscriptionLog,
                  "Realtime STT provider failed for binding {} and model {}: {}. Final "
                  "transcription will fall back to batch mode.",
                  worker.binding_id, worker.model_id, error.what());
    }
}

}  // namespace wim_dax::stt::servers
