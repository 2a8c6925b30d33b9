#pragma once

// GigaAM models with a CTC head: a log mel spectrogram (64 bands, 10 ms frames) in, per-frame
// log probabilities over "vocab.txt" out. No timing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "stt/engines/engine_error.h"
#include "stt/engines/mel_features.h"
#include "stt/engines/onnx_session.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/vocabulary.h"

namespace wim_dax::stt::engines::gigaam {

class GigaAMEngine {
public:
    // Opens "model.int8.onnx" (or "model.onnx") and "vocab.txt" of `model_dir`.
    static std::expected<GigaAMEngine, EngineError> load(const std::filesystem::path& model_dir);

    // Needs exclusive use of the engine.
    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples);

    std::uint32_t blank_idx() const { return blank_idx_; }

private:
    GigaAMEngine(OnnxSession session, Vocabulary vocabulary);
    std::string tokens_to_text(std::span<const std::int64_t> ids) const;

    OnnxSession session_;
    Vocabulary vocabulary_;
    std::uint32_t blank_idx_;
    MelConfig mel_config_ = gigaam_mel_config();
};

}  // namespace wim_dax::stt::engines::gigaam
