#pragma once

// The system speech recogniser as the manager sees it: whether it can run, and one call that
// turns samples into text with word timings.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/engine_support.h"
#include "stt/timed_segment.h"

namespace wim_dax::stt {

// Why an engine of the system recogniser cannot be built on this machine.
inline constexpr std::string_view kAppleSpeechUnavailable = models::kSystemSpeechUnavailable;

struct AppleSpeechTranscript {
    std::string text;
    std::vector<TimedSegment> segments;
};

// The bridge call: `language` none means no locale.
std::expected<AppleSpeechTranscript, std::string> apple_speech_transcribe(
    bool streaming, std::span<const float> samples, const std::optional<std::string>& language);

class AppleSpeechRecognizer {
public:
    virtual ~AppleSpeechRecognizer() = default;
    virtual bool available() = 0;
    virtual std::expected<AppleSpeechTranscript, std::string> transcribe(
        bool streaming, std::span<const float> samples,
        const std::optional<std::string>& language) = 0;
};

// Over the platform bridge.
std::shared_ptr<AppleSpeechRecognizer> platform_apple_speech();

}  // namespace wim_dax::stt
