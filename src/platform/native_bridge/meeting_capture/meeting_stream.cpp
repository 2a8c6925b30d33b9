/*
 * Takes one capture from request to final state. The start queues the sound server query on the
 * samples strand; the answer goes back to control, where the tracks are planned and the stream is
 * made and started. Sound comes in through Events and reaches the callback on the samples strand.
 * Stops, sleep notices and failures of a running capture all meet in request_stop on control. Once
 * a stream has been made, its end state is set only after the buffers queued so far have been
 * delivered.
 */
#include "platform/native_bridge/meeting_capture/meeting_stream.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <new>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/native_bridge/meeting_capture/meeting_messages.h"
#include "platform/process/process_tree.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr std::int64_t kOutputRate = 16'000;
// The server's own name for the monitor of its default sink.
constexpr std::string_view kDefaultMonitor = "@DEFAULT_MONITOR@";

}  // namespace

// Hands the server's reports to the strands, as long as the capture exists.
class MeetingStream::Events final : public CaptureEvents {
public:
    // Weak, because the capture owns the stream that is given this object; a strong reference
    // could form a cycle that keeps the capture alive.
    explicit Events(std::weak_ptr<MeetingStream> stream) : stream_(std::move(stream)) {}

    void buffer_arrived(CapturedBuffer buffer) override {
        if (auto stream = stream_.lock()) {
            post_samples(std::move(stream), [buffer = std::move(buffer)](MeetingStream& self) {
                self.deliver_audio_buffer(buffer);
            });
        }
    }

    void stopped_by_system(std::string message) override {
        if (auto stream = stream_.lock()) {
            post_control(std::move(stream),
                         [message = std::move(message)](MeetingStream& self) mutable {
                             self.fail_and_stop(std::move(message));
                         });
        }
    }

private:
    std::weak_ptr<MeetingStream> stream_;
};

MeetingStream::MeetingStream(MeetingStartRequest request, MeetingCaptureSeams seams)
    : request_(std::move(request)), seams_(std::move(seams)) {}

MeetingStream::~MeetingStream() = default;

std::shared_ptr<MeetingStream> MeetingStream::start(MeetingStartRequest request,
                                                    MeetingCaptureSeams seams) {
    // The shared pointer must own the object before the first step is queued, because on_control
    // calls shared_from_this.
    std::shared_ptr<MeetingStream> stream(new (std::nothrow)
                                              MeetingStream(std::move(request), std::move(seams)));
    if (!stream) {
        return nullptr;
    }
    auto control = threads::Strand::start("meeting-control");
    auto samples = threads::Strand::start("meeting-samples");
    if (!control || !samples) {
        return nullptr;
    }
    // Both strands must be in place before load_content is queued, as it posts to the samples
    // strand at once.
    stream->control_ = std::move(*control);
    stream->samples_ = std::move(*samples);
    stream->on_control([](MeetingStream& self) { self.load_content(); });
    return stream;
}

void MeetingStream::post_control(std::shared_ptr<MeetingStream> self, Step step) {
    // Fetched before `self` is moved into the step, after which it can no longer be used to reach
    // the strand.
    const auto& strand = *self->control_;
    strand.post([self = std::move(self), step = std::move(step)]() mutable { step(*self); });
}

void MeetingStream::post_samples(std::shared_ptr<MeetingStream> self, Step step) {
    const auto& strand = *self->samples_;
    strand.post([self = std::move(self), step = std::move(step)]() mutable { step(*self); });
}

void MeetingStream::after_samples_drain(std::shared_ptr<MeetingStream> self, Step then) {
    // Relies on the strand running its steps in order: this one lands behind the buffers already
    // queued, and only then posts `then` to control.
    post_samples(std::move(self), [then = std::move(then)](MeetingStream& self) mutable {
        self.on_control(std::move(then));
    });
}

char* MeetingStream::status() {
    // The step may refer to this local because the caller blocks until it is set, which is why
    // both branches set it. Calling this from the control strand would deadlock, as the step would
    // wait behind its own caller.
    std::promise<char*> answer;
    auto text = answer.get_future();
    if (!control_->post([self = shared_from_this(), &answer] {
            try {
                answer.set_value(self->status_snapshot());
            } catch (...) {
                answer.set_value(nullptr);
            }
        })) {
        // The step was not queued, so waiting for the answer would never end.
        return nullptr;
    }
    return text.get();
}

void MeetingStream::stop() {
    on_control([](MeetingStream& self) { self.request_stop(); });
}

// The sound server is asked on the samples strand, which has nothing else to do before the
// stream exists, so that a stop queued meanwhile is handled first.
void MeetingStream::load_content() {
    on_samples([](MeetingStream& self) {
        auto content = self.seams_.backend->query_content();
        self.on_control([content = std::move(content)](MeetingStream& self) mutable {
            self.configure_and_start_stream(std::move(content));
        });
    });
}

void MeetingStream::configure_and_start_stream(std::expected<CaptureContent, std::string> content) {
    // A stop handled during the query has already set the final state, so the late answer is
    // dropped and no stream is made.
    if (cancelled_) {
        return;
    }
    if (!content) {
        fail_and_stop(std::move(content.error()));
        return;
    }
    auto tracks = plan_tracks(*content);
    if (!tracks) {
        return;
    }
    content_ = std::move(*content);
    stream_ = seams_.backend->make_stream(*content_, std::move(*tracks),
                                          std::make_shared<Events>(weak_from_this()));
    // Set before the stream starts, because the samples strand reads it without a lock as soon as
    // the first buffer arrives.
    origin_ = std::chrono::steady_clock::now();
    start_pending_ = true;
    stream_->start([weak = weak_from_this()](std::optional<std::string> error) {
        if (auto self = weak.lock()) {
            post_control(std::move(self), [error = std::move(error)](MeetingStream& self) mutable {
                self.on_capture_started(std::move(error));
            });
        }
    });
    watch_sleep();
}

// None when the capture has failed instead.
std::optional<std::vector<CaptureTrackPlan>> MeetingStream::plan_tracks(
    const CaptureContent& content) {
    std::vector<CaptureTrackPlan> tracks;
    if (request_.process_id > 0) {
        const auto application = std::ranges::find(content.applications, request_.process_id,
                                                   &CaptureApplication::process_id);
        if (application == content.applications.end()) {
            fail_and_stop(std::string(kApplicationClosedAtStart));
            return std::nullopt;
        }
        tracks.push_back({.track = TRACK_SYSTEM_AUDIO,
                          .source = application->monitor_source,
                          .monitored_sink_input = application->sink_input});
    } else {
        // Leaving out this process keeps its own playback from being recorded along with the rest.
        tracks.push_back({.track = TRACK_SYSTEM_AUDIO,
                          .source = std::string(kDefaultMonitor),
                          .left_out_process = static_cast<std::int32_t>(::getpid())});
    }
    if (!request_.include_microphone) {
        return tracks;
    }
    // An empty id means the default source, which needs no lookup.
    if (!request_.microphone_id.empty()) {
        const auto known = seams_.backend->has_source(content, request_.microphone_id);
        if (!known || !*known) {
            // Two failures meet here: an error means the server could not be asked and its text is
            // reported, while a plain false means the microphone is gone.
            fail_and_stop(known ? std::string(kMicrophoneDisconnected) : known.error());
            return std::nullopt;
        }
    }
    tracks.push_back({.track = TRACK_MICROPHONE, .source = request_.microphone_id});
    return tracks;
}

void MeetingStream::watch_sleep() {
    if (!seams_.sleep) {
        return;
    }
    // Runs on the watch's thread, so it only queues. Stopping right here would reset sleep_watch_,
    // whose destructor joins that same thread.
    sleep_watch_ = seams_.sleep->watch([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->on_control(
                [](MeetingStream& self) { self.fail_and_stop(std::string(kGoingToSleep)); });
        }
    });
}

void MeetingStream::on_capture_started(std::optional<std::string> error) {
    start_pending_ = false;
    if (error) {
        // The start's own error replaces any earlier message.
        failure_ = std::move(*error);
        cancelled_ = true;
        sleep_watch_.reset();
        stream_.reset();
        // The state changes only after the queued buffers are delivered, so a caller who sees
        // "failed" gets no more sound from them.
        after_samples_drain(shared_from_this(),
                            [](MeetingStream& self) { self.state_ = "failed"; });
        return;
    }
    // A stop came while the start was pending and was put off. With start_pending_ now false,
    // request_stop goes through to the stream: "starting", "stopping", then "stopped" if nothing
    // failed.
    if (cancelled_) {
        request_stop();
        return;
    }
    state_ = "recording";
}

// May be called any number of times, from each cause of an end. It either puts the stop off until
// the start has answered, finishes at once when there is no stream, or asks the stream to stop
// once.
void MeetingStream::request_stop() {
    cancelled_ = true;
    sleep_watch_.reset();
    if (start_pending_) {
        state_ = "stopping";
        return;
    }
    // Either the stream was never made or it has already ended. Finishing again is harmless, since
    // it derives the same state from failure_.
    if (!stream_) {
        finish();
        return;
    }
    if (stop_pending_) {
        return;
    }
    stop_pending_ = true;
    state_ = "stopping";
    stream_->stop([weak = weak_from_this()](std::optional<std::string> error) {
        if (auto self = weak.lock()) {
            // Waits for the samples strand first, so the last buffers reach the callback before
            // the state says the capture is over.
            after_samples_drain(std::move(self),
                                [error = std::move(error)](MeetingStream& self) mutable {
                                    self.on_capture_stopped(std::move(error));
                                });
        }
    });
}

void MeetingStream::on_capture_stopped(std::optional<std::string> error) {
    if (error) {
        // Keeps an earlier cause, such as the sleep message, over an error from the stop itself.
        record_failure(std::move(*error));
    }
    stream_.reset();
    stop_pending_ = false;
    finish();
}

void MeetingStream::fail_and_stop(std::string message) {
    record_failure(std::move(message));
    request_stop();
}

// The first cause wins.
void MeetingStream::record_failure(std::string message) {
    if (!failure_) {
        failure_ = std::move(message);
    }
}

void MeetingStream::finish() {
    // A recorded cause makes the end "failed" even when the stream stopped without error, as after
    // a sleep notice.
    state_ = failure_ ? "failed" : "stopped";
}

char* MeetingStream::status_snapshot() {
    // Checked first, so that the same answer already carries the message if the application has
    // closed.
    check_source_application();
    const nlohmann::json status = {
        {"state", state_},
        {"error", failure_ ? nlohmann::json(*failure_) : nlohmann::json(nullptr)}};
    // Error texts may come from the sound server, and invalid UTF-8 in them would otherwise make
    // dump throw.
    const std::string text = status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return ::strdup(text.c_str());
}

// Runs only when the status is polled. Outside "recording" there is nothing to check: the start
// looks the application up itself, and later a stop is already under way.
void MeetingStream::check_source_application() {
    if (state_ == "recording" && request_.process_id > 0 &&
        !process::process_running(request_.process_id)) {
        fail_and_stop(std::string(kSourceApplicationClosed));
    }
}

void MeetingStream::deliver_audio_buffer(const CapturedBuffer& buffer) {
    // The callback is promised at least one frame, so an empty buffer is dropped before it can
    // start the track's clock.
    if (buffer.samples.empty() || !request_.callback) {
        return;
    }
    // Each track has its own clock. Only its first buffer's arrival counts; later times follow
    // from the frames delivered, so uneven arrival does not shift them.
    auto [clock, first] = clocks_.try_emplace(buffer.track);
    if (first) {
        clock->second.first_us =
            std::chrono::duration_cast<std::chrono::microseconds>(buffer.arrival - origin_).count();
    }
    // Taken before this buffer's frames are added, so it marks the buffer's beginning. With a
    // first buffer of 1,600 frames at 250,000 µs, the second gets 250,000 + 1,600 * 1,000,000 /
    // 16,000 = 350,000 µs.
    const std::int64_t timestamp_us =
        clock->second.first_us + clock->second.frames * 1'000'000 / kOutputRate;
    const auto frames = static_cast<std::int32_t>(buffer.samples.size());
    clock->second.frames += frames;
    request_.callback(request_.context, buffer.track, buffer.samples.data(), frames, timestamp_us,
                      buffer.source_rate, buffer.source_channels);
}

}  // namespace wim_dax::platform::native_bridge
