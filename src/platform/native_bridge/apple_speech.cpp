#include "platform/native_bridge/apple_speech.h"

#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/speech_transcription.h"

extern "C" {

int32_t is_apple_speech_locale_installed(const char* locale) {
    using namespace wim_dax::platform::native_bridge;
    return locale_installed_for(*make_builtin_recognizer(locale), locale);
}

AppleSpeechTranscriptionResponse* transcribe_with_apple_speech(const float* samples,
                                                               int32_t sampleCount,
                                                               int32_t sampleRate,
                                                               const char* localeIdentifier,
                                                               int32_t progressive) {
    using namespace wim_dax::platform::native_bridge;
    return transcribe_with_recognizer(*make_builtin_recognizer(localeIdentifier), samples,
                                      sampleCount, sampleRate, localeIdentifier, progressive);
}

void free_apple_speech_transcription_response(AppleSpeechTranscriptionResponse* response) {
    wim_dax::platform::native_bridge::release_bridge_record(
        response, &AppleSpeechTranscriptionResponse::json,
        &AppleSpeechTranscriptionResponse::error);
}

}  // extern "C"
