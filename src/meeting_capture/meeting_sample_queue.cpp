/*
 * Routes native audio buffers to the recording they belong to through a process-wide table from
 * context id to sink. Registering creates the bounded channel and hands back its receiving end,
 * the callback looks the sink up for each buffer and sends a copy, and removal takes the entry out
 * again. The table's mutex guards only the map, so copying samples and sending happen outside it.
 */
#include "meeting_capture/meeting_sample_queue.h"

#include <atomic>
#include <map>
#include <mutex>

namespace wim_dax::meeting_capture {
namespace {

struct SinkTable {
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<MeetingSampleSink>> sinks;
};

SinkTable& meeting_sinks() {
    static SinkTable table;
    return table;
}

// Returns a shared copy, so a sink removed right after the lookup stays alive until the callback
// that found it is done.
std::shared_ptr<MeetingSampleSink> find_sink(std::uint64_t context) {
    auto& table = meeting_sinks();
    std::lock_guard lock(table.mutex);
    const auto it = table.sinks.find(context);
    return it == table.sinks.end() ? nullptr : it->second;
}

}  // namespace

std::uint64_t next_meeting_context_id() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

threads::Receiver<MeetingAudioChunk> register_meeting_sink(std::uint64_t context,
                                                           std::shared_ptr<ActiveMeeting> meeting) {
    auto [sender, receiver] =
        threads::make_bounded_channel<MeetingAudioChunk>(kSampleQueueCapacity);
    auto sink = std::make_shared<MeetingSampleSink>(
        MeetingSampleSink{.sender = std::move(sender), .meeting = std::move(meeting)});
    auto& table = meeting_sinks();
    std::lock_guard lock(table.mutex);
    table.sinks.insert_or_assign(context, std::move(sink));
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(receiver);
}

void remove_meeting_sink(std::uint64_t context) {
    std::shared_ptr<MeetingSampleSink> removed;  // the sender goes after the lock
    auto& table = meeting_sinks();
    std::lock_guard lock(table.mutex);
    if (const auto it = table.sinks.find(context); it != table.sinks.end()) {
        removed = std::move(it->second);
        table.sinks.erase(it);
    }
}

void meeting_sample_callback(std::uint64_t context, std::int32_t track, const float* samples,
                             std::int32_t frames, std::int64_t timestamp_us,
                             std::int32_t source_rate, std::int32_t source_channels) {
    // Runs before the lookup, so a malformed buffer is neither counted as dropped nor a reason to
    // stop. Exactly 16,000 frames, one second at 16 kHz, still pass.
    if (track < 0 || track > kSystemTrack || samples == nullptr || frames <= 0 ||
        frames > kMaxChunkFrames) {
        return;
    }
    const auto sink = find_sink(context);
    if (!sink) {
        return;  // the recording has ended
    }
    MeetingAudioChunk chunk{.samples = std::vector<float>(samples, samples + frames),
                            .track = track,
                            .timestamp_us = timestamp_us,
                            .sample_rate = static_cast<std::uint32_t>(source_rate),
                            .channels = static_cast<std::uint32_t>(source_channels)};
    if (!sink->sender.send(std::move(chunk))) {
        sink->meeting->dropped_buffers.fetch_add(1);
        sink->meeting->stop_requested.store(true, std::memory_order_release);
    }
}

}  // namespace wim_dax::meeting_capture
