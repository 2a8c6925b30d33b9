#pragma once

// The way from the native capture's sample thread to a recording's storage thread: each
// recording has its own context id and bounded queue; the callback copies a buffer and never
// waits. A full queue loses the buffer, counts it and asks the recording to stop.

#include <cstdint>
#include <memory>
#include <vector>

#include "meeting_capture/meeting_manager.h"
#include "platform/threads/channel.h"

namespace wim_dax::meeting_capture {

inline constexpr std::size_t kSampleQueueCapacity = 256;
inline constexpr std::int32_t kMaxChunkFrames = 16'000;
inline constexpr std::int32_t kMicrophoneTrack = 0;
inline constexpr std::int32_t kSystemTrack = 1;

struct MeetingAudioChunk {
    std::vector<float> samples;  // 16 kHz mono
    std::int32_t track = 0;
    std::int64_t timestamp_us = 0;  // from the native stream's start to the first sample
    std::uint32_t sample_rate = 0;  // of the source, before conversion
    std::uint32_t channels = 0;
};

struct MeetingSampleSink {
    threads::Sender<MeetingAudioChunk> sender;
    std::shared_ptr<ActiveMeeting> meeting;
};

// Context ids start at 1 and are never reused.
std::uint64_t next_meeting_context_id();

// The receiving side of a new queue whose sender is registered under `context`.
threads::Receiver<MeetingAudioChunk> register_meeting_sink(std::uint64_t context,
                                                           std::shared_ptr<ActiveMeeting> meeting);
// Later buffers of `context` are ignored.
void remove_meeting_sink(std::uint64_t context);

void meeting_sample_callback(std::uint64_t context, std::int32_t track, const float* samples,
                             std::int32_t frames, std::int64_t timestamp_us,
                             std::int32_t source_rate, std::int32_t source_channels);

}  // namespace wim_dax::meeting_capture
