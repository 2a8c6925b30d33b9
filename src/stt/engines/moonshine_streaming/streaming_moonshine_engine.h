#pragma once

// Streaming Moonshine models, run over one whole buffer: a frontend fed 80 ms chunks with its
// carry state, one encoder and adapter pass, the cross-attention keys and values, then greedy
// decoding with self-attention caches.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/moonshine_streaming/streaming_config.h"
#include "stt/engines/onnx_session.h"
#include "stt/engines/transcription_result.h"

namespace wim_dax::stt::engines::moonshine_streaming {

struct StreamingState;

class StreamingMoonshineEngine {
public:
    static constexpr std::size_t kChunkSamples = 1280;
    static constexpr std::size_t kSampleBufferLength = 79;

    // Opens "streaming_config.json", the five components (".ort" before ".onnx") and
    // "tokenizer.bin" of `model_dir`.
    static std::expected<StreamingMoonshineEngine, EngineError> load(
        const std::filesystem::path& model_dir);
    static std::expected<OnnxSession, EngineError> load_component(
        const std::filesystem::path& model_dir, std::string_view name);
    static std::expected<std::vector<std::string>, EngineError> read_tokenizer_bin(
        const std::filesystem::path& model_dir);

    // No segments. Needs exclusive use of the engine.
    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples);

    // The emitted token ids, without the start token and never the end token.
    std::expected<std::vector<std::int64_t>, EngineError> generate_tokens(
        std::span<const float> samples);

    const StreamingConfig& config() const { return config_; }

private:
    StreamingMoonshineEngine(std::vector<OnnxSession> sessions, std::vector<std::string> tokens,
                             StreamingConfig config);

    std::expected<void, EngineError> run_frontend(StreamingState& state,
                                                  std::span<const float> chunk);
    std::expected<void, EngineError> encode_new_frames(StreamingState& state);
    std::expected<void, EngineError> compute_cross_kv(StreamingState& state);
    std::expected<std::int64_t, EngineError> decode_step(StreamingState& state, std::int64_t token);

    OnnxSession frontend_;
    OnnxSession encoder_;
    OnnxSession adapter_;
    OnnxSession cross_kv_;
    OnnxSession decoder_kv_;
    std::vector<std::string> token_table_;
    StreamingConfig config_;
};

}  // namespace wim_dax::stt::engines::moonshine_streaming
