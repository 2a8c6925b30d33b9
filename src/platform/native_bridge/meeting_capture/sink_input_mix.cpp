/*
 * Builds a track's sound from separate recordings of a sink's playback streams, skipping those of
 * one process. The first listing and the later events both lead to listen_to, which opens a record
 * stream for each playback stream; on_read queues what arrives and take drains the queues into one
 * sum. A stream leaves through forget, whichever comes first of its removal event, its monitor's
 * end and the destructor. The callbacks hold plain pointers to the mix and its inputs, so they
 * must be cleared before either is freed.
 */
#include "platform/native_bridge/meeting_capture/sink_input_mix.h"

#include <algorithm>
#include <utility>

#include "platform/audio/pulse_connection.h"
#include "platform/log/log.h"

namespace wim_dax::platform::native_bridge {
namespace {

// 10 ms pieces, as the track itself asks for.
constexpr pa_usec_t kFragment = 10'000;

}  // namespace

SinkInputMix::SinkInputMix(pa_context* context, std::uint32_t sink, const char* monitor,
                           const pa_sample_spec& spec, std::int32_t left_out_process)
    : context_(context),
      sink_(sink),
      monitor_(monitor),
      spec_(spec),
      left_out_process_(left_out_process) {}

std::unique_ptr<SinkInputMix> SinkInputMix::start(pa_context* context, std::uint32_t sink,
                                                  const char* monitor, const pa_sample_spec& spec,
                                                  std::int32_t left_out_process) {
    std::unique_ptr<SinkInputMix> mix(
        new SinkInputMix(context, sink, monitor, spec, left_out_process));
    // When following fails, the destructor undoes whatever part of it was set up.
    if (!mix->follow()) {
        return nullptr;
    }
    return mix;
}

// Subscribed before the list is asked for, so that no stream starts unseen in between.
bool SinkInputMix::follow() {
    // A context has room for one subscribe callback, so a mix occupies it for as long as it lives.
    pa_context_set_subscribe_callback(context_, on_event, this);
    pa_operation* subscribe =
        pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
    pa_operation* list = pa_context_get_sink_input_info_list(context_, on_info, this);
    // Both are kept before the check, so that if only one was sent the destructor still cancels
    // it.
    keep(subscribe);
    keep(list);
    return subscribe && list;
}

SinkInputMix::~SinkInputMix() {
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    for (pa_operation* operation : operations_) {
        // A cancelled operation no longer calls back, so a late on_info cannot reach the destroyed
        // mix.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    while (!inputs_.empty()) {
        forget(inputs_.begin()->first);
    }
}

// Takes over the caller's reference. Finished operations are released on each call, which keeps
// the list short while streams come and go; a null operation only causes that sweep.
void SinkInputMix::keep(pa_operation* operation) {
    std::erase_if(operations_, [](pa_operation* each) {
        if (pa_operation_get_state(each) == PA_OPERATION_RUNNING) {
            return false;
        }
        pa_operation_unref(each);
        return true;
    });
    if (operation) {
        operations_.push_back(operation);
    }
}

void SinkInputMix::take(std::span<float> out) {
    std::ranges::fill(out, 0.0f);
    for (auto& [index, input] : inputs_) {
        // With 160 frames asked for and 100 waiting, 100 are added and the other 60 gain nothing
        // from this input.
        const std::size_t count = std::min(out.size(), input->pending.size());
        for (std::size_t at = 0; at < count; ++at) {
            out[at] += input->pending[at];
        }
        input->pending.erase(input->pending.begin(),
                             input->pending.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // Clipped only after all inputs are summed: 0.8 + 0.6 - 0.5 gives 0.9, where clipping along
    // the way would give 0.5.
    for (float& sample : out) {
        sample = std::clamp(sample, -1.0f, 1.0f);
    }
}

// A stream the server refuses to monitor is left out of the mix rather than ending it.
void SinkInputMix::listen_to(const pa_sink_input_info& info) {
    // A stream that starts during the first listing can be reported by both the list and its
    // event, so an index already present is skipped.
    if (info.sink != sink_ || inputs_.contains(info.index) ||
        audio::pulse_process_id(info.proplist) == left_out_process_) {
        return;
    }
    auto input = std::make_unique<Input>(Input{.owner = this, .index = info.index});
    input->stream = pa_stream_new(context_, "Meeting audio of one program", &spec_, nullptr);
    if (!input->stream) {
        return;
    }
    pa_stream_set_state_callback(input->stream, on_state, input.get());
    pa_stream_set_read_callback(input->stream, on_read, input.get());
    const pa_buffer_attr attr{
        .maxlength = static_cast<std::uint32_t>(-1),
        .tlength = static_cast<std::uint32_t>(-1),
        .prebuf = static_cast<std::uint32_t>(-1),
        .minreq = static_cast<std::uint32_t>(-1),
        .fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &spec_))};
    const auto index = info.index;
    // Stored before connecting, so that forget can clean up after a failed connect. The move
    // empties the local pointer, hence the copied index and the stream fetched from the map.
    inputs_.emplace(index, std::move(input));
    auto& stream = inputs_.at(index)->stream;
    if (pa_stream_set_monitor_stream(stream, index) < 0 ||
        pa_stream_connect_record(stream, monitor_.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        forget(index);
    }
}

// Erasing frees the input the callbacks point to, so they are cleared first. An unknown index is
// normal: removal events also come for streams on other sinks or of the left-out process.
void SinkInputMix::forget(std::uint32_t index) {
    const auto found = inputs_.find(index);
    if (found == inputs_.end()) {
        return;
    }
    pa_stream* stream = found->second->stream;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
    inputs_.erase(found);
}

void SinkInputMix::on_event(pa_context* context, pa_subscription_event_type_t type,
                            std::uint32_t index, void* userdata) {
    auto& self = *static_cast<SinkInputMix*>(userdata);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        return;
    }
    switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
        case PA_SUBSCRIPTION_EVENT_NEW:
            // The event carries only an index, so the details are asked for and arrive in on_info.
            // A stream that has ended by then brings no info and is ignored.
            self.keep(pa_context_get_sink_input_info(context, index, on_info, &self));
            break;
        case PA_SUBSCRIPTION_EVENT_REMOVE:
            self.forget(index);
            break;
        default:
            break;
    }
}

// Serves both the first listing, with one call per stream, and the single query after an event.
void SinkInputMix::on_info(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    if (eol == 0 && info) {
        static_cast<SinkInputMix*>(userdata)->listen_to(*info);
    }
}

// A monitor ends when its program's stream does; the removal event may come after. Any other
// end leaves that program out of the track, which the log says.
void SinkInputMix::on_state(pa_stream* stream, void* userdata) {
    const auto state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) {
        return;
    }
    auto& input = *static_cast<Input*>(userdata);
    const int error = pa_context_errno(input.owner->context_);
    // These two errors mean that the playback stream itself went away, which needs no warning.
    if (state == PA_STREAM_FAILED && error != PA_ERR_KILLED && error != PA_ERR_NOENTITY) {
        log::warn("meeting_capture", "The playback stream {} is not recorded: {}", input.index,
                  pa_strerror(error));
    }
    // This frees the input, so nothing may use it afterwards.
    input.owner->forget(input.index);
}

// At most one second waits, so that a mix that stops taking does not grow without end.
void SinkInputMix::on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto& input = *static_cast<Input*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) {
            return;
        }
        const auto* samples = static_cast<const float*>(data);
        const std::size_t frames = length / sizeof(float);
        if (samples) {
            input.pending.insert(input.pending.end(), samples, samples + frames);
        } else {
            // A hole is queued as silence, so that the samples after it keep their place in time.
            input.pending.insert(input.pending.end(), frames, 0.0f);
        }
        pa_stream_drop(stream);
    }
    // The rate equals one second of samples because the track's format is mono. At 16,000, a queue
    // of 16,160 loses its oldest 160.
    const std::size_t most = input.owner->spec_.rate;
    if (input.pending.size() > most) {
        input.pending.erase(
            input.pending.begin(),
            input.pending.begin() + static_cast<std::ptrdiff_t>(input.pending.size() - most));
    }
}

}  // namespace wim_dax::platform::native_bridge
