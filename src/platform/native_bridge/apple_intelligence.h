#pragma once

// The system language model and the front application as plain C functions. Records are
// zero-filled with malloc; their texts belong to them and are freed only by the matching
// release function, which accepts null.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AppleLLMResponse {
    char* text;      // the answer; set only on success
    int32_t status;  // 1: success
    char* error;     // set only on failure
} AppleLLMResponse;

typedef struct FrontmostAppResponse {
    char* bundle_identifier;  // set only on success, never empty then
    char* localized_name;     // set on success, empty when the application has no name
    int32_t status;
    char* error;
} FrontmostAppResponse;

// 1 when the system language model can be used now. This system has none: always 0.
int32_t is_apple_intelligence_available(void);

// The model's answer to `text` under `system_prompt`, at most `max_tokens` words (0 or less:
// no cap). Blocks until the model has answered.
AppleLLMResponse* process_text_with_system_prompt_apple(const char* system_prompt, const char* text,
                                                        int32_t max_tokens);
void free_apple_llm_response(AppleLLMResponse* response);

// The application of the active X11 window: its WM_CLASS class names it.
FrontmostAppResponse* get_frontmost_app_context_apple(void);
void free_frontmost_app_response(FrontmostAppResponse* response);

#ifdef __cplusplus
}
#endif
