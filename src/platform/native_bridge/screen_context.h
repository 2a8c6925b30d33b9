#pragma once

// The screen-context bridge as plain C functions: whether the screen may be read, the text
// lines on the display under the pointer as JSON, and that display's pixels. Records are
// zero-filled with malloc; their texts and pixels belong to them and are freed only by the
// matching release function, which accepts null.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ScreenContextCaptureResponse {
    char* json;      // {"display_id", "captured_at_ms", "snippets"}; set only on success
    int32_t status;  // 1: success
    char* error;     // set only on failure
} ScreenContextCaptureResponse;

typedef struct ScreenContextBitmapResponse {
    uint8_t* pixels;  // blue, green, red, alpha; rows from the top; height * bytes_per_row bytes
    uint32_t width;
    uint32_t height;
    uint32_t bytes_per_row;  // width * 4
    uint32_t display_id;
    int64_t captured_at_ms;
    int32_t status;
    char* error;
} ScreenContextBitmapResponse;

// 1 when the screen may be read; never prompts.
int32_t check_screen_recording_permission_apple(void);

// `quality`: "fast", "accurate" or anything else for the corrected full read. A `word_budget`
// of 0 or less keeps every word. Waits max(timeout_ms, 100) ms at most.
ScreenContextCaptureResponse* capture_screen_context_apple(const char* quality, int32_t word_budget,
                                                           int32_t timeout_ms);
void free_screen_context_capture_response(ScreenContextCaptureResponse* response);

ScreenContextBitmapResponse* capture_screen_context_bitmap_apple(int32_t timeout_ms);
void free_screen_context_bitmap_response(ScreenContextBitmapResponse* response);

#ifdef __cplusplus
}
#endif
