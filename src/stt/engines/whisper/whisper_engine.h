#pragma once

// Whisper models from ggml model files, run by our own inference module on the CPU.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "stt/engines/engine_error.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/whisper/whisper_params.h"

namespace wim_dax::stt::engines::whisper_ggml {
class Model;
class StatePool;
}  // namespace wim_dax::stt::engines::whisper_ggml

namespace wim_dax::stt::engines::whisper {

class WhisperEngine {
public:
    static std::expected<WhisperEngine, EngineError> load(const std::filesystem::path& model_path,
                                                          WhisperLoadParams params);
    WhisperEngine(WhisperEngine&&) noexcept;
    WhisperEngine& operator=(WhisperEngine&&) noexcept;
    ~WhisperEngine();

    // The whole buffer of 16 kHz mono samples, decoded on a state lent by the file's pool for
    // the call.
    std::expected<TranscriptionResult, EngineError> transcribe(
        std::span<const float> samples, const WhisperInferenceParams& params);

    bool is_multilingual() const { return is_multilingual_; }
    // Both shared with every other engine of the same file and block type.
    const whisper_ggml::Model& model() const;
    whisper_ggml::StatePool& states() const { return *states_; }

private:
    WhisperEngine(std::shared_ptr<whisper_ggml::StatePool> states, bool is_multilingual);

    std::shared_ptr<whisper_ggml::StatePool> states_;  // holds the model
    bool is_multilingual_;
};

}  // namespace wim_dax::stt::engines::whisper
