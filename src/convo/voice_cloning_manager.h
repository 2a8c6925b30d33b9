#pragma once

// The continuous voice-cloning collector the transcription manager hands every transcribed
// recording to; nothing is collected until a voice profile is marked for improvement.

#include <memory>
#include <string>
#include <vector>

#include "platform/bridge/event_sink.h"

namespace wim_dax::convo {

class VoiceCloningManager {
public:
    explicit VoiceCloningManager(std::shared_ptr<platform::EventSink> events = nullptr)
        : events_(std::move(events)) {}

    // Runs one cloning pass on a thread of its own and does not wait for it.
    void submit(std::shared_ptr<const std::vector<float>> samples, std::string text);

private:
    std::shared_ptr<platform::EventSink> events_;
};

}  // namespace wim_dax::convo
