#pragma once

// What hears each utterance of a dictation followed while it is spoken (whisper_dictation.h):
// the built-in recogniser's Whisper, or the loaded Whisper row of the catalogue.

#include <atomic>
#include <chrono>
#include <expected>
#include <span>
#include <string>

#include "stt/engines/transcription_result.h"

namespace wim_dax::stt {

class UtteranceHearer {
public:
    virtual ~UtteranceHearer() = default;
    // The words of `samples`, with their segments timed from the first sample where the engine
    // gives them; `stop` (when given) ends the hearing early once it reads true.
    virtual std::expected<engines::TranscriptionResult, std::string> hear(
        std::span<const float> samples, const std::atomic<bool>* stop) = 0;
    // How long the last hearing took on this machine; zero before the first.
    virtual std::chrono::duration<double> last_decode() const = 0;
};

}  // namespace wim_dax::stt
