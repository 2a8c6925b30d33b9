#pragma once

// "streaming_config.json": the dimensions and special token ids of a streaming Moonshine model.

#include <cstdint>
#include <expected>

#include <nlohmann/json.hpp>

#include "stt/engines/engine_error.h"

namespace wim_dax::stt::engines::moonshine_streaming {

struct StreamingConfig {
    std::uint64_t encoder_dim = 0;
    std::uint64_t decoder_dim = 0;
    std::uint64_t depth = 0;
    std::uint64_t nheads = 0;
    std::uint64_t head_dim = 0;
    std::uint64_t vocab_size = 0;
    std::uint64_t bos_id = 0;
    std::uint64_t eos_id = 0;
    std::uint64_t frame_len = 0;
    std::uint64_t total_lookahead = 0;
    std::uint64_t d_model_frontend = 0;
    std::uint64_t c1 = 0;
    std::uint64_t c2 = 0;
    std::uint64_t max_seq_len = 448;
};

// Sizes above this are no streaming model's; they would only make the engine allocate buffers
// of absurd sizes.
inline constexpr std::uint64_t kMaxConfigValue = std::uint64_t{1} << 20;

// Keys count only as JSON integers that fit a signed 64-bit number; anything else is 0. Negative
// values and sizes above kMaxConfigValue are refused, and so are a depth, decoder_dim or
// vocab_size of 0.
std::expected<StreamingConfig, EngineError> parse_streaming_config(const nlohmann::json& json);

}  // namespace wim_dax::stt::engines::moonshine_streaming
