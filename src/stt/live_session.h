#pragma once

// The live transcription session of the running dictation: a partial worker, or a realtime
// thread reached through its command channel.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "audio_toolkit/channel.h"
#include "stt/timed_segment.h"

namespace wim_dax::stt {

using SharedSamples = std::shared_ptr<const std::vector<float>>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// What a live session heard of the whole recording; the segments are timed from the recording's
// start, and empty where the recogniser gives none.
struct LiveTranscript {
    std::string text;
    std::vector<TimedSegment> segments;
};

// The realtime thread's final transcript, or the text of its failure.
using RealtimeFinalReply = std::expected<LiveTranscript, std::string>;

struct RealtimeFinalize {
    audio_toolkit::Sender<RealtimeFinalReply> reply;
    SharedSamples samples;
};
struct RealtimeAbort {};
using RealtimeCommand = std::variant<RealtimeFinalize, RealtimeAbort>;

struct PartialSession {
    std::string binding_id;
    std::uint64_t session_number = 0;
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
};

struct RealtimeSession {
    std::string binding_id;
    std::string model_id;
    std::uint64_t session_number = 0;
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    audio_toolkit::Sender<RealtimeCommand> commands;
};

using LiveSession = std::variant<PartialSession, RealtimeSession>;

}  // namespace wim_dax::stt
