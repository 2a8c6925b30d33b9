#pragma once

// The plain functions and records through which the program reaches the on-device language
// model, the front application and system speech recognition. Each record and its strings
// belong to the bridge and are freed only by the matching release function.

#include <cstdint>

#include "platform/native_bridge/apple_intelligence.h"
#include "platform/native_bridge/apple_speech.h"

namespace wim_dax::llm {

// The bridge functions an adapter calls; tests put scripted ones in their place.
struct PlatformBridge {
    std::int32_t (*is_apple_intelligence_available)();
    AppleLLMResponse* (*process_text_with_system_prompt_apple)(const char* system_prompt,
                                                               const char* text,
                                                               std::int32_t max_tokens);
    void (*free_apple_llm_response)(AppleLLMResponse* response);
    FrontmostAppResponse* (*get_frontmost_app_context_apple)();
    void (*free_frontmost_app_response)(FrontmostAppResponse* response);
    std::int32_t (*is_apple_speech_locale_installed)(const char* locale);
    AppleSpeechTranscriptionResponse* (*transcribe_with_apple_speech)(const float* samples,
                                                                      std::int32_t sample_count,
                                                                      std::int32_t sample_rate,
                                                                      const char* locale,
                                                                      std::int32_t progressive);
    void (*free_apple_speech_transcription_response)(AppleSpeechTranscriptionResponse* response);
};

// The bridge of this system: the functions of platform/native_bridge.
const PlatformBridge& system_platform_bridge();

}  // namespace wim_dax::llm
