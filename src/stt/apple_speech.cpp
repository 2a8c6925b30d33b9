/*
 * Wraps the C bridge of the system recogniser in owned C++ values. Samples and language go in as
 * raw pointers, and the heap result that comes back is copied into a transcript and then freed.
 * The recogniser object adds the availability check and otherwise forwards to the same free
 * function.
 */
#include "stt/apple_speech.h"

#include "platform/native_bridge/apple_speech_bridge.h"

namespace wim_dax::stt {
namespace {

// The bridge allocated the result, so it has to go back through the bridge's own free function
// instead of `delete`.
struct ResultDeleter {
    void operator()(AppleSpeechResult* result) const { apple_speech_result_free(result); }
};

class BridgeRecognizer final : public AppleSpeechRecognizer {
public:
    bool available() override { return is_apple_speech_analyzer_available() == 1; }
    std::expected<AppleSpeechTranscript, std::string> transcribe(
        bool streaming, std::span<const float> samples,
        const std::optional<std::string>& language) override {
        return apple_speech_transcribe(streaming, samples, language);
    }
};

}  // namespace

std::expected<AppleSpeechTranscript, std::string> apple_speech_transcribe(
    bool streaming, std::span<const float> samples, const std::optional<std::string>& language) {
    // The bridge takes a C string, which ends at its first NUL: "en", NUL, "US" would arrive as
    // plain "en".
    if (language && language->find('\0') != std::string::npos) {
        return std::unexpected(std::string("The speech language contains a NUL character."));
    }
    // The leading `::` picks the bridge's C function; without it the name would resolve to this
    // wrapper.
    const std::unique_ptr<AppleSpeechResult, ResultDeleter> result(::apple_speech_transcribe(
        streaming ? 1 : 0, samples.data(), samples.size(), language ? language->c_str() : nullptr));
    if (!result) {
        return std::unexpected(std::string("The speech recogniser ran out of memory."));
    }
    if (result->error != nullptr) {
        return std::unexpected(std::string(result->error));
    }
    // Building a `std::string` from a null pointer is undefined, so null text becomes empty. The
    // texts are copied because the result is freed on return.
    AppleSpeechTranscript transcript{.text = result->text != nullptr ? result->text : ""};
    transcript.segments.reserve(result->segment_count);
    for (std::size_t i = 0; i < result->segment_count; ++i) {
        const AppleSpeechSegment& segment = result->segments[i];
        transcript.segments.push_back({.text = segment.text != nullptr ? segment.text : "",
                                       .start_ms = segment.start_ms,
                                       .end_ms = segment.end_ms});
    }
    return transcript;
}

std::shared_ptr<AppleSpeechRecognizer> platform_apple_speech() {
    return std::make_shared<BridgeRecognizer>();
}

}  // namespace wim_dax::stt
