#include "llm/platform_bridge.h"

namespace wim_dax::llm {

const PlatformBridge& system_platform_bridge() {
    static const PlatformBridge bridge{
        is_apple_intelligence_available, process_text_with_system_prompt_apple,
        free_apple_llm_response,         get_frontmost_app_context_apple,
        free_frontmost_app_response,     is_apple_speech_locale_installed,
        transcribe_with_apple_speech,    free_apple_speech_transcription_response};
    return bridge;
}

}  // namespace wim_dax::llm
