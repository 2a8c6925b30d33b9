#pragma once

// The system speech bridge as plain C functions: whether a locale's model is installed, and a
// whole recording transcribed to {"text", "segments"} JSON. The availability query is
// is_apple_speech_analyzer_available of apple_speech_bridge.h. Records are zero-filled with
// malloc; their texts belong to them and are freed only by the release function, which accepts
// null.

#include <stdint.h>

#include "platform/native_bridge/apple_speech_bridge.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AppleSpeechTranscriptionResponse {
    char* json;      // set only on success
    int32_t status;  // 1: success
    char* error;     // set only on failure
} AppleSpeechTranscriptionResponse;

// 1 for a supported (English) locale whose model is present; null or empty: the current locale.
int32_t is_apple_speech_locale_installed(const char* locale);

// Mono float samples at any rate (converted to 16 kHz), as one recording. `progressive` is the
// progressive mode only when it is 1.
AppleSpeechTranscriptionResponse* transcribe_with_apple_speech(const float* samples,
                                                               int32_t sampleCount,
                                                               int32_t sampleRate,
                                                               const char* localeIdentifier,
                                                               int32_t progressive);
void free_apple_speech_transcription_response(AppleSpeechTranscriptionResponse* response);

#ifdef __cplusplus
}
#endif
