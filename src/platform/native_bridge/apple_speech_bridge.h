#pragma once

// The system speech bridge as plain C functions with result records and their release
// function. On this platform the built-in recogniser answers in place of the system speech
// service: its speech asset (speech_asset.h) once that is ready, else pocketsphinx with its US
// English model.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A phrase: the words between two pauses.
typedef struct AppleSpeechSegment {
    char* text;  // NUL-terminated UTF-8
    uint64_t start_ms;
    uint64_t end_ms;
} AppleSpeechSegment;

typedef struct AppleSpeechResult {
    char* text;   // NUL-terminated UTF-8; null on failure
    char* error;  // NUL-terminated UTF-8; null on success
    AppleSpeechSegment* segments;
    size_t segment_count;
} AppleSpeechResult;

// 1 when the speech asset is ready or the pocketsphinx model is present, else 0.
int is_apple_speech_analyzer_available(void);

// Decodes 16 kHz mono samples as one recording. `language` may be null (the current locale for
// the speech asset, no locale for pocketsphinx); without the asset any language but English is
// refused. `streaming` chooses the progressive preset, which decodes the same way
// here. Null only when memory runs out; free the result with apple_speech_result_free.
AppleSpeechResult* apple_speech_transcribe(int streaming, const float* samples, size_t sample_count,
                                           const char* language);

void apple_speech_result_free(AppleSpeechResult* result);

#ifdef __cplusplus
}
#endif
