#include "llm/platform_bridge.h"

#include <cstdlib>
#include <cstring>

namespace wim_dax::llm {
namespace {

std::int32_t speech_locale_installed(const char*) {
    return 0;
}

AppleSpeechTranscriptionResponse* transcribe(const float*, std::int32_t, std::int32_t, const char*,
                                             std::int32_t) {
    auto* response = static_cast<AppleSpeechTranscriptionResponse*>(
        std::calloc(1, sizeof(AppleSpeechTranscriptionResponse)));
    if (response != nullptr) {
        response->error = strdup("Apple Speech is unavailable on this system.");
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
    static const PlatformBridge bridge{is_apple_intelligence_available,
                                       process_text_with_system_prompt_apple,
                                       free_apple_llm_response,
                                       get_frontmost_app_context_apple,
                                       free_frontmost_app_response,
                                       speech_locale_installed,
                                       transcribe,
                                       free_speech};
    return bridge;
}

}  // namespace wim_dax::llm
