#pragma once

// One transcription of the system speech bridge over a recogniser: locale, input checks,
// conversion to 16 kHz, the results collected into text and one segment over the whole input.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/native_bridge/apple_speech.h"
#include "platform/native_bridge/speech_recognizer.h"

namespace wim_dax::platform::native_bridge {

struct AppleSpeechPayloadSegment {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::string text;
};

struct AppleSpeechPayload {
    std::string text;
    std::vector<AppleSpeechPayloadSegment> segments;
};

// The text of the results: in progressive mode the last non-empty one, otherwise the
// non-empty ones joined by one space; each trimmed first.
std::string collect_results(const std::vector<std::string>& results, bool progressive);

// The samples at 16 kHz; the converter's failure sentence otherwise.
std::expected<std::vector<float>, std::string> convert_to_16k(std::span<const float> samples,
                                                              std::int32_t sample_rate);

std::expected<AppleSpeechPayload, std::string> transcribe_apple_speech_samples(
    SpeechRecognizer& recognizer, const float* samples, std::int64_t sample_count,
    std::int32_t sample_rate, const char* locale, bool progressive);

// {"text":…,"segments":[{"start_ms":…,"end_ms":…,"text":…}]}; throws for text that is not
// UTF-8.
std::string apple_speech_payload_json(const AppleSpeechPayload& payload);

AppleSpeechTranscriptionResponse* transcribe_with_recognizer(
    SpeechRecognizer& recognizer, const float* samples, std::int32_t sample_count,
    std::int32_t sample_rate, const char* locale, std::int32_t progressive);

std::int32_t locale_installed_for(SpeechRecognizer& recognizer, const char* locale);

}  // namespace wim_dax::platform::native_bridge
