#include "platform/native_bridge/apple_speech_bridge.h"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/shared_speech_decoder.h"
#include "platform/native_bridge/speech_asset.h"
#include "platform/native_bridge/speech_locale.h"
#include "platform/native_bridge/speech_model.h"

namespace wim_dax::platform::native_bridge {
namespace {

AppleSpeechResult* failure(std::string_view message) {
    auto* result = static_cast<AppleSpeechResult*>(std::calloc(1, sizeof(AppleSpeechResult)));
    if (result != nullptr) {
        result->error = copy_bridge_text(message);
    }
    return result;
}

AppleSpeechResult* success(const Recognition& recognition) {
    auto* result = static_cast<AppleSpeechResult*>(std::calloc(1, sizeof(AppleSpeechResult)));
    if (result == nullptr) {
        return nullptr;
    }
    result->text = copy_bridge_text(recognition.text);
    const auto& phrases = recognition.phrases;
    if (!phrases.empty()) {
        result->segments = static_cast<AppleSpeechSegment*>(
            std::calloc(phrases.size(), sizeof(AppleSpeechSegment)));
    }
    if (result->text == nullptr || (!phrases.empty() && result->segments == nullptr)) {
        apple_speech_result_free(result);
        return failure("The speech recogniser ran out of memory.");
    }
    for (const auto& phrase : phrases) {
        AppleSpeechSegment& segment = result->segments[result->segment_count++];
        segment.text = copy_bridge_text(phrase.text);
        segment.start_ms = phrase.start_ms;
        segment.end_ms = phrase.end_ms;
    }
    return result;
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge

extern "C" {

int is_apple_speech_analyzer_available(void) {
    using namespace wim_dax::platform::native_bridge;
    const auto asset = installed_speech_asset();
    return (asset && asset->ready()) || find_speech_model(speech_model_dir()) ? 1 : 0;
}

AppleSpeechResult* apple_speech_transcribe(int /*streaming*/, const float* samples,
                                           size_t sample_count, const char* language) {
    using namespace wim_dax::platform::native_bridge;
    if (samples == nullptr && sample_count > 0) {
        return failure("No samples were given to the speech recogniser.");
    }
    const std::span<const float> input(samples, sample_count);
    const std::string locale = requested_locale(language);
    if (const auto asset = speech_asset_for(locale)) {
        auto recognition =
            asset->recognize(input, locale, language == nullptr || *language == '\0');
        return recognition ? success(*recognition) : failure(recognition.error());
    }
    if (language != nullptr && *language != '\0' && !is_english_locale(language)) {
        const auto asset = installed_speech_asset();
        return failure(fmt::format(
            "Speech recognition in the language \"{}\" is not available; only English can be "
            "recognised{}.",
            language, asset && !asset->ready() ? " until the Whisper model is ready" : ""));
    }
    auto recognition = recognize_with_shared_decoder(input);
    if (!recognition) {
        return failure(recognition.error());
    }
    return success(*recognition);
}

void apple_speech_result_free(AppleSpeechResult* result) {
    if (result == nullptr) {
        return;
    }
    for (size_t i = 0; i < result->segment_count; ++i) {
        std::free(result->segments[i].text);
    }
    std::free(result->segments);
    std::free(result->text);
    std::free(result->error);
    std::free(result);
}

}  // extern "C"
