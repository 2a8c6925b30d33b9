#pragma once

// What a Whisper engine is loaded and asked with: the terms the transcription manager speaks,
// apart from the engine, so that its users compile none of the inference.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace wim_dax::stt::engines::whisper {

struct WhisperLoadParams {
    int32_t gpu_device = -1;  // among GPU devices from 0; -1 chooses automatically
    bool use_gpu = true;
    bool flash_attn = true;
    // f16 matrices held as 8-bit blocks: half their memory, at a q8_0 file's accuracy.
    bool eight_bit_weights = false;
};

struct WhisperInferenceParams {
    std::optional<std::string> language;  // absent: the language is detected
    // With no language: the one used where the detected language is less likely than
    // `least_language_probability` (a short or quiet utterance).
    std::optional<std::string> unsure_language;
    float least_language_probability = 0.0f;
    std::optional<std::string> initial_prompt;
    float no_speech_thold = 0.6f;
    int32_t n_threads = 0;  // 0 or less keeps the default, min(4, hardware threads)
    bool translate = false;
    bool print_special = false;
    bool print_progress = false;
    bool print_realtime = false;
    bool print_timestamps = false;
    bool suppress_blank = true;
    bool suppress_nst = false;
    const std::atomic<bool>* stop = nullptr;  // see whisper_ggml::FullParams::stop
};

}  // namespace wim_dax::stt::engines::whisper
