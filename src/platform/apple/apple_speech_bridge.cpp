#include "platform/apple/apple_speech_bridge.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "platform/apple/pocketsphinx_decoder.h"
#include "platform/apple/speech_model.h"

namespace wim_dax::platform::apple {
namespace {

// Loading the model takes about half a second, so one decoder serves every call; calls take
// turns on it.
struct SharedDecoder {
    std::mutex mutex;
    std::filesystem::path dir;
    std::optional<PocketsphinxDecoder> decoder;
};

SharedDecoder& shared_decoder() {
    static SharedDecoder shared;
    return shared;
}

char* copy_text(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

bool is_english(std::string_view language) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (language.size() < 2 || lower(language[0]) != 'e' || lower(language[1]) != 'n') {
        return false;
    }
    return language.size() == 2 || language[2] == '-' || language[2] == '_';
}

std::expected<Recognition, std::string> recognize(std::span<const float> samples) {
    const auto dir = speech_model_dir();
    const auto model = find_speech_model(dir);
    if (!model) {
        return std::unexpected(fmt::format(
            "The speech recogniser's US English model was not found in {}.", dir.string()));
    }
    auto& shared = shared_decoder();
    std::lock_guard lock(shared.mutex);
    if (!shared.decoder || shared.dir != dir) {
        shared.decoder.reset();
        auto opened = PocketsphinxDecoder::open(*model);
        if (!opened) {
            return std::unexpected(opened.error());
        }
        shared.decoder.emplace(std::move(*opened));
        shared.dir = dir;
    }
    return shared.decoder->decode(samples);
}

AppleSpeechResult* failure(std::string_view message) {
    auto* result = static_cast<AppleSpeechResult*>(std::calloc(1, sizeof(AppleSpeechResult)));
    if (result != nullptr) {
        result->error = copy_text(message);
    }
    return result;
}

AppleSpeechResult* success(const Recognition& recognition) {
    auto* result = static_cast<AppleSpeechResult*>(std::calloc(1, sizeof(AppleSpeechResult)));
    if (result == nullptr) {
        return nullptr;
    }
    result->text = copy_text(recognition.text);
    if (!recognition.words.empty()) {
        result->segments = static_cast<AppleSpeechSegment*>(
            std::calloc(recognition.words.size(), sizeof(AppleSpeechSegment)));
    }
    if (result->text == nullptr || (!recognition.words.empty() && result->segments == nullptr)) {
        apple_speech_result_free(result);
        return failure("The speech recogniser ran out of memory.");
    }
    for (const auto& word : recognition.words) {
        AppleSpeechSegment& segment = result->segments[result->segment_count++];
        segment.text = copy_text(word.text);
        segment.start_ms = word.start_ms;
        segment.end_ms = word.end_ms;
    }
    return result;
}

}  // namespace
}  // namespace wim_dax::platform::apple

extern "C" {

int is_apple_speech_analyzer_available(void) {
    using namespace wim_dax::platform::apple;
    return find_speech_model(speech_model_dir()).has_value() ? 1 : 0;
}

AppleSpeechResult* apple_speech_transcribe(int /*streaming*/, const float* samples,
                                           size_t sample_count, const char* language) {
    using namespace wim_dax::platform::apple;
    if (language != nullptr && *language != '\0' && !is_english(language)) {
        return failure(fmt::format(
            "Speech recognition in the language \"{}\" is not available; only English can be "
            "recognised.",
            language));
    }
    if (samples == nullptr && sample_count > 0) {
        return failure("No samples were given to the speech recogniser.");
    }
    auto recognition = recognize(std::span<const float>(samples, sample_count));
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
