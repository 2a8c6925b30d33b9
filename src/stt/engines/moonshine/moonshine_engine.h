#pragma once

// Non-streaming Moonshine models: an encoder over the raw samples and a merged decoder that
// produces one token per step with a key/value cache between steps.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/moonshine/moonshine_tokenizer.h"
#include "stt/engines/onnx_session.h"
#include "stt/engines/transcription_result.h"

namespace wim_dax::stt::engines::moonshine {

using MoonshineVariant = std::uint8_t;

struct VariantGeometry {
    std::size_t decoder_layers;
    std::size_t head_size;
    float tokens_per_second;
};

inline constexpr std::size_t kAttentionHeads = 8;
inline constexpr std::int64_t kStartToken = 1;
inline constexpr std::int64_t kEndToken = 2;

VariantGeometry variant_geometry(MoonshineVariant variant);

class MoonshineEngine {
public:
    // Opens "encoder_model.onnx", "decoder_model_merged.onnx" and "tokenizer.json".
    static std::expected<MoonshineEngine, EngineError> load(const std::filesystem::path& model_dir);

    // No segments. Needs exclusive use of the engine.
    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples);

    // The token ids, starting with the start token 1 and never holding the end token.
    std::expected<std::vector<std::int64_t>, EngineError> generate_tokens(
        std::span<const float> samples, std::size_t max_tokens);

    MoonshineVariant variant() const { return variant_; }

private:
    MoonshineEngine(OnnxSession encoder, OnnxSession decoder)
        : encoder_(std::move(encoder)), decoder_(std::move(decoder)) {}

    OnnxSession encoder_;
    OnnxSession decoder_;
    std::vector<std::string> encoder_input_names_;
    std::vector<std::string> decoder_input_names_;
    Tokenizer tokenizer_;
    MoonshineVariant variant_ = 7;
};

}  // namespace wim_dax::stt::engines::moonshine
