#pragma once

// Whisper models from ggml model files, run by our own inference module on the CPU.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "stt/engines/engine_error.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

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

class WhisperEngine {
public:
    static std::expected<WhisperEngine, EngineError> load(const std::filesystem::path& model_path,
                                                          WhisperLoadParams params);

    // The whole buffer of 16 kHz mono samples. Needs exclusive use of the engine, since every
    // call runs on its one decoding state.
    std::expected<TranscriptionResult, EngineError> transcribe(
        std::span<const float> samples, const WhisperInferenceParams& params);

    bool is_multilingual() const { return is_multilingual_; }

private:
    WhisperEngine(std::shared_ptr<const whisper_ggml::Model> context, bool is_multilingual);

    std::shared_ptr<const whisper_ggml::Model> context_;
    std::unique_ptr<whisper_ggml::State> state_;  // holds the context as well
    bool is_multilingual_;
};

// The result of a run's segments: times in seconds, texts as they are, the whole text trimmed.
// Fails when a segment text is not valid UTF-8.
std::expected<TranscriptionResult, EngineError> to_transcription_result(
    std::span<const whisper_ggml::Segment> segments);

// The text for a failure code of a whisper run.
std::string whisper_error_text(int code);

// The full parameters of a transcription: the beam-search defaults, then the call's fields, then
// beam size 3 and patience -1.
std::expected<whisper_ggml::FullParams, EngineError> full_params(
    const WhisperInferenceParams& params);

}  // namespace wim_dax::stt::engines::whisper
