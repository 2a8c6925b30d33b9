#include "llm/platform_bridge.h"

#include <cstdlib>
#include <cstring>

namespace wim_dax::llm {
namespace {

char* copy_text(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

std::int32_t llm_available() {
    return 0;
}

AppleLLMResponse* process_text(const char*, const char*, std::int32_t) {
    auto* response = static_cast<AppleLLMResponse*>(std::calloc(1, sizeof(AppleLLMResponse)));
    if (response != nullptr) {
        response->status = 0;
        response->error = copy_text("Apple Intelligence is unavailable on this Mac.");
    }
    return response;
}

void free_llm(AppleLLMResponse* response) {
    if (response != nullptr) {
        std::free(response->text);
        std::free(response->error);
        std::free(response);
    }
}

FrontmostAppResponse* frontmost_app() {
    auto* response =
        static_cast<FrontmostAppResponse*>(std::calloc(1, sizeof(FrontmostAppResponse)));
    if (response != nullptr) {
        response->error = copy_text("The front application cannot be looked up on this system.");
    }
    return response;
}

void free_frontmost(FrontmostAppResponse* response) {
    if (response != nullptr) {
        std::free(response->bundle_identifier);
        std::free(response->localized_name);
        std::free(response->error);
        std::free(response);
    }
}

std::int32_t speech_locale_installed(const char*) {
    return 0;
}

AppleSpeechTranscriptionResponse* transcribe(const float*, std::int32_t, std::int32_t, const char*,
                                             std::int32_t) {
    auto* response = static_cast<AppleSpeechTranscriptionResponse*>(
        std::calloc(1, sizeof(AppleSpeechTranscriptionResponse)));
    if (response != nullptr) {
        response->error = copy_text("Apple Speech is unavailable on this system.");
    }
    return response;
}

void free_speech(AppleSpeechTranscriptionResponse* response) {
    if (response != nullptr) {
        std::free(response->json);
        std::free(response->error);
        std::free(response);
    }
}

}  // namespace

const PlatformBridge& system_platform_bridge() {
    static const PlatformBridge bridge{llm_available, process_text,   free_llm,
                                       frontmost_app, free_frontmost, speech_locale_installed,
                                       transcribe,    free_speech};
    return bridge;
}

}  // namespace wim_dax::llm
