/*
 * Records each planned track through a stream of its own and passes the sound on as buffer events.
 * Control runs through server callbacks: a stream becomes ready, its source's format is looked up,
 * and once every track has its format they are all uncorked and the start completes. The callbacks
 * and the public calls share the tracks and the start and end flags, which the connection's loop
 * lock guards. A failure before the start has completed goes to the start's completion; after a
 * successful start it is reported as a stop by the system.
 */
#include "platform/native_bridge/meeting_capture/pulse_capture_stream.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/log/log.h"
#include "platform/native_bridge/meeting_capture/meeting_capture.h"
#include "platform/native_bridge/meeting_capture/meeting_messages.h"
#include "platform/native_bridge/meeting_capture/sink_input_mix.h"

namespace wim_dax::platform::native_bridge {
namespace {

using audio::PulseConnection;

// With one float to a frame, a byte length divided by sizeof(float) is both the frame count and
// the sample count, which on_read relies on.
constexpr pa_sample_spec kTrackSpec{PA_SAMPLE_FLOAT32LE, 16'000, 1};
// 10 ms pieces; no callback carries more than one second.
constexpr pa_usec_t kFragment = 10'000;
constexpr std::size_t kMostFrames = 16'000;

class PulseCaptureStream final : public CaptureStream {
public:
    PulseCaptureStream(std::shared_ptr<PulseConnection> connection,
                       std::vector<CaptureTrackPlan> plans, std::shared_ptr<CaptureEvents> events)
        : connection_(std::move(connection)), events_(std::move(events)) {
        for (auto& plan : plans) {
            // The server's callbacks get the address of the track, so each is allocated on its
            // own: growing the vector must not move them.
            tracks_.push_back(
                std::make_unique<Track>(Track{.owner = this, .plan = std::move(plan)}));
        }
    }

    // The lock keeps callbacks out while the tracks they point to are taken down. It is released
    // before the members go, so the connection is still there for it.
    ~PulseCaptureStream() override {
        PulseConnection::Lock lock(connection_->loop());
        disconnect_all();
    }

    // Returns once the connects are under way; the completion then comes from a callback. When a
    // connect fails it comes at once, with the lock held, and tracks already connected stay until
    // stop or destruction.
    void start(CaptureCompletion done) override {
        PulseConnection::Lock lock(connection_->loop());
        start_done_ = std::move(done);
        for (auto& track : tracks_) {
            if (!connect(*track)) {
                finish_start(failure_text(*track));
                return;
            }
        }
    }

    void stop(CaptureCompletion done) override {
        {
            // The inner scope releases the loop before the completion is called.
            PulseConnection::Lock lock(connection_->loop());
            disconnect_all();
        }
        done(std::nullopt);
    }

private:
    struct Track {
        PulseCaptureStream* owner = nullptr;
        CaptureTrackPlan plan;
        pa_stream* stream = nullptr;
        // The running source query. It is kept so that disconnect_all can cancel it, as its
        // callback writes into this track.
        pa_operation* lookup = nullptr;
        std::int32_t source_rate = 0;
        std::int32_t source_channels = 0;
        // Set when the source's format is known, which is later than the stream itself becoming
        // ready.
        bool ready = false;
        // What the track holds instead of its monitor's own sound, when it leaves one out.
        std::unique_ptr<SinkInputMix> mix;
        // Kept between reads so that its capacity is reused.
        std::vector<float> mixed;
    };

    // On false the cause is left in the context's error number, where failure_text reads it. The
    // stream may already exist then; disconnect_all releases it.
    bool connect(Track& track) {
        track.stream = pa_stream_new(
            connection_->context(),
            track.plan.track == TRACK_MICROPHONE ? "Meeting microphone" : "Meeting audio",
            &kTrackSpec, nullptr);
        if (!track.stream) {
            return false;
        }
        pa_stream_set_state_callback(track.stream, on_state, &track);
        pa_stream_set_read_callback(track.stream, on_read, &track);
        // This has to come before the connect: it narrows the recording from the whole sink to one
        // playback stream.
        if (track.plan.monitored_sink_input &&
            pa_stream_set_monitor_stream(track.stream, *track.plan.monitored_sink_input) < 0) {
            return false;
        }
        // The value -1 leaves a field to the server. Only the fragment size is chosen: 10 ms at
        // 16,000 frames of 4 bytes is 640 bytes.
        const pa_buffer_attr attr{
            .maxlength = static_cast<std::uint32_t>(-1),
            .tlength = static_cast<std::uint32_t>(-1),
            .prebuf = static_cast<std::uint32_t>(-1),
            .minreq = static_cast<std::uint32_t>(-1),
            .fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &kTrackSpec))};
        // Corked, no track brings sound before all are ready. Not being moved to another source
        // keeps the looked-up rate and channel count true for the whole recording.
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
        // A null name makes the server pick its default source.
        const char* source = track.plan.source.empty() ? nullptr : track.plan.source.c_str();
        return pa_stream_connect_record(track.stream, source, &attr, flags) >= 0;
    }

    // The caller holds the loop lock. Pointers are nulled as they are released, so a stop followed
    // by the destructor does no harm.
    void disconnect_all() {
        for (auto& track : tracks_) {
            track->mix.reset();
            if (track->lookup) {
                pa_operation_cancel(track->lookup);
                pa_operation_unref(track->lookup);
                track->lookup = nullptr;
            }
            if (!track->stream) {
                continue;
            }
            // Cleared before the disconnect, so that the end it causes is not taken by track_ended
            // for a failure.
            pa_stream_set_state_callback(track->stream, nullptr, nullptr);
            pa_stream_set_read_callback(track->stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(track->stream))) {
                pa_stream_disconnect(track->stream);
            }
            pa_stream_unref(track->stream);
            track->stream = nullptr;
        }
    }

    // A killed monitor means the program it listened to went away.
    std::string failure_text(const Track& track) const {
        const int error = pa_context_errno(connection_->context());
        if (error == PA_ERR_KILLED && track.plan.monitored_sink_input) {
            return std::string(kSourceApplicationClosed);
        }
        return pa_strerror(error);
    }

    // Completes the start at most once: the callback is moved out first, so when two tracks fail,
    // the second call finds nothing to do. running_ is set before the callback runs.
    void finish_start(std::optional<std::string> error) {
        if (!start_done_) {
            return;
        }
        auto done = std::exchange(start_done_, nullptr);
        running_ = !error;
        done(std::move(error));
    }

    // After a failed start this does nothing more, since finish_start has already given its
    // completion away.
    void track_ended(Track& track) {
        if (!running_) {
            finish_start(failure_text(track));
            return;
        }
        // Losing the server ends every track's stream; only the first one is reported.
        if (!reported_) {
            reported_ = true;
            events_->stopped_by_system(failure_text(track));
        }
    }

    // The format the source itself runs at, for the callback's last two arguments.
    void look_up_source(Track& track) {
        track.lookup = pa_context_get_source_info_by_index(connection_->context(),
                                                           pa_stream_get_device_index(track.stream),
                                                           on_source_info, &track);
        if (!track.lookup) {
            finish_start(failure_text(track));
        }
    }

    // The last track to learn its format releases them all, so that they begin close together.
    // With two tracks, the first one's call ends at the check.
    void track_ready(Track& track) {
        track.ready = true;
        if (!std::ranges::all_of(tracks_, [](const auto& each) { return each->ready; })) {
            return;
        }
        for (auto& each : tracks_) {
            // Only the sending of the request is checked; without a callback, the operation can be
            // released at once.
            pa_operation* uncork = pa_stream_cork(each->stream, 0, nullptr, nullptr);
            if (!uncork) {
                finish_start(failure_text(*each));
                return;
            }
            pa_operation_unref(uncork);
        }
        finish_start(std::nullopt);
    }

    void deliver(const Track& track, const float* samples, std::size_t frames,
                 std::chrono::steady_clock::time_point arrival) {
        // 40,000 frames go out as 16,000, 16,000 and 8,000, all with the same arrival time.
        for (std::size_t at = 0; at < frames; at += kMostFrames) {
            const std::size_t count = std::min(kMostFrames, frames - at);
            events_->buffer_arrived({.track = track.plan.track,
                                     .samples = {samples + at, samples + at + count},
                                     .arrival = arrival,
                                     .source_rate = track.source_rate,
                                     .source_channels = track.source_channels});
        }
    }

    // Without the per-program monitors the track keeps the whole sink's sound.
    void mix_sink(Track& track, std::uint32_t sink) const {
        // The sink index is invalid when the source is not a sink's monitor, such as a microphone;
        // there is nothing to mix then.
        if (track.plan.left_out_process && sink != PA_INVALID_INDEX) {
            track.mix = SinkInputMix::start(connection_->context(), sink,
                                            pa_stream_get_device_name(track.stream), kTrackSpec,
                                            *track.plan.left_out_process);
            if (!track.mix) {
                log::warn("meeting_capture", "The system track holds all of the sink's sound: {}",
                          pa_strerror(pa_context_errno(connection_->context())));
            }
        }
    }

    static void on_state(pa_stream* stream, void* userdata) {
        auto& track = *static_cast<Track*>(userdata);
        switch (pa_stream_get_state(stream)) {
            case PA_STREAM_READY:
                // The query waits for this state because the stream's device index is known only
                // once it is connected.
                track.owner->look_up_source(track);
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                track.owner->track_ended(track);
                break;
            default:
                break;
        }
    }

    // Called with the info and an eol of 0, then once more with a positive eol to close the list;
    // a negative eol means the query failed.
    static void on_source_info(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto& track = *static_cast<Track*>(userdata);
        if (info) {
            track.source_rate = static_cast<std::int32_t>(info->sample_spec.rate);
            track.source_channels = info->sample_spec.channels;
            track.owner->mix_sink(track, info->monitor_of_sink);
        }
        if (eol == 0) {
            return;
        }
        // Nulled before going on, so that disconnect_all does not cancel and release the finished
        // query again.
        pa_operation_unref(std::exchange(track.lookup, nullptr));
        if (eol < 0) {
            track.owner->finish_start(track.owner->failure_text(track));
            return;
        }
        track.owner->track_ready(track);
    }

    static void on_read(pa_stream* stream, std::size_t, void* userdata) {
        // Read once before the loop, so all fragments of one callback carry the same time.
        const auto arrival = std::chrono::steady_clock::now();
        auto& track = *static_cast<Track*>(userdata);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t length = 0;
            // A length of 0 means the buffer is empty, and then there is no fragment to drop.
            if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) {
                return;
            }
            const std::size_t frames = length / sizeof(float);
            // The monitor then only keeps the time; no data with a length is a hole: nothing
            // was recorded there.
            if (track.mix) {
                track.mixed.resize(frames);
                // The mix is asked for just as many frames as the monitor brought, so the track
                // advances at the monitor's pace.
                track.mix->take(track.mixed);
                track.owner->deliver(track, track.mixed.data(), frames, arrival);
            } else if (data) {
                track.owner->deliver(track, static_cast<const float*>(data), frames, arrival);
            }
            // Holes are dropped as well; otherwise the next peek would return the same one and the
            // loop would not advance.
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<PulseConnection> connection_;
    std::shared_ptr<CaptureEvents> events_;
    std::vector<std::unique_ptr<Track>> tracks_;
    CaptureCompletion start_done_;
    bool running_ = false;
    bool reported_ = false;
};

}  // namespace

std::unique_ptr<CaptureStream> make_pulse_capture_stream(
    std::shared_ptr<PulseConnection> connection, std::vector<CaptureTrackPlan> tracks,
    std::shared_ptr<CaptureEvents> events) {
    return std::make_unique<PulseCaptureStream>(std::move(connection), std::move(tracks),
                                                std::move(events));
}

}  // namespace wim_dax::platform::native_bridge
