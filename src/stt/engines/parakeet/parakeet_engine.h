#pragma once

// Parakeet transducer models: a preprocessor (samples to feature frames), an encoder and a
// combined decoder and joint network, decoded greedily frame by frame.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/onnx_session.h"
#include "stt/engines/transcription_result.h"

namespace wim_dax::stt::engines::parakeet {

struct DecodedUtterance {
    std::string text;
    std::vector<float> timestamps;    // start of each emitted token's frame, seconds
    std::vector<std::string> tokens;  // each emitted token's vocabulary text
};

class ParakeetEngine {
public:
    static constexpr std::size_t kLeadingSilenceSamples = 4000;
    static constexpr int kMaxSymbolsPerFrame = 10;
    static constexpr float kSecondsPerFrame = 0.08f;

    // Opens "encoder-model" and "decoder_joint-model" (8-bit files first), "nemo128.onnx" and
    // "vocab.txt" of `model_dir`.
    static std::expected<ParakeetEngine, EngineError> load(const std::filesystem::path& model_dir);

    // Segments are always present. Needs exclusive use of the engine.
    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples);

    // One utterance per batch item of `waveforms` [1, N].
    std::expected<std::vector<DecodedUtterance>, EngineError> infer(
        std::span<const float> waveforms, std::int64_t waveform_length);

    std::uint32_t blank_idx() const { return blank_idx_; }

private:
    ParakeetEngine(OnnxSession encoder, OnnxSession decoder_joint, OnnxSession preprocessor)
        : encoder_(std::move(encoder)),
          decoder_joint_(std::move(decoder_joint)),
          preprocessor_(std::move(preprocessor)) {}

    // Frames of one batch item, [frames, dim] row-major, of which the first `frames` count.
    std::expected<DecodedUtterance, EngineError> decode(std::span<const float> frames,
                                                        std::size_t dim, std::size_t count);

    OnnxSession encoder_;
    OnnxSession decoder_joint_;
    OnnxSession preprocessor_;
    std::vector<std::string> vocab_;
    std::size_t vocab_size_ = 0;
    std::uint32_t blank_idx_ = 0;
};

}  // namespace wim_dax::stt::engines::parakeet
