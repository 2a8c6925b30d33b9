#pragma once

// Running an engine on samples with silence put before and after them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/transcription_result.h"

namespace wim_dax::stt::engines {

struct TranscribeOptions {
    std::optional<std::uint32_t> leading_silence_ms;
    std::optional<std::uint32_t> trailing_silence_ms;
};

// 16 zero samples per millisecond before and after `samples`.
std::vector<float> pad_with_silence(std::span<const float> samples, std::uint32_t leading_ms,
                                    std::uint32_t trailing_ms);

// Moves every segment back by the leading silence, no earlier than 0.
void shift_segments(TranscriptionResult& result, std::uint32_t leading_ms);

template <typename Engine>
std::expected<TranscriptionResult, EngineError> transcribe_samples(
    Engine& engine, std::span<const float> samples, const TranscribeOptions& options = {}) {
    const std::uint32_t leading = options.leading_silence_ms.value_or(0);
    const std::uint32_t trailing = options.trailing_silence_ms.value_or(0);
    if (leading == 0 && trailing == 0) {
        return engine.transcribe(samples);
    }
    const std::vector<float> padded = pad_with_silence(samples, leading, trailing);
    auto result = engine.transcribe(std::span<const float>(padded));
    if (result && leading != 0) {
        shift_segments(*result, leading);
    }
    return result;
}

}  // namespace wim_dax::stt::engines
