#pragma once

// Parakeet TDT 0.6B from the engine's own model file: features, encoder, greedy token-and-
// duration decoding, and the text and timed segments of the tokens emitted.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/engine_error.h"
#include "stt/engines/parakeet_tdt/tokens.h"
#include "stt/engines/parakeet_tdt/weights.h"
#include "stt/engines/transcription_result.h"

namespace wim_dax::stt::engines::parakeet_tdt {

// The tokens with text of a decoding, each at the frame the walk stood on when it was emitted.
struct Emitted {
    std::vector<int> ids;
    std::vector<float> starts;  // seconds
    std::vector<std::string> pieces;
};

class ParakeetTdtEngine {
public:
    static constexpr float kSecondsPerFrame = 0.08f;

    static std::expected<ParakeetTdtEngine, EngineError> load(
        const std::filesystem::path& model_file);

    // Segments are always present. Needs exclusive use of the engine. A recording longer than
    // the encoder hears whole is heard in pieces that meet in pauses (see pauses.h).
    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples);

private:
    ParakeetTdtEngine(std::shared_ptr<const Weights> weights, Tokens tokens);
    // A piece, and again alone each stretch of its speech that the piece's decoding left
    // unheard (see unheard.h).
    std::expected<TranscriptionResult, EngineError> transcribe_piece(
        std::span<const float> samples);
    std::expected<Emitted, EngineError> heard(std::span<const float> samples);

    std::shared_ptr<const Weights> weights_;  // shared with other engines of the same file
    Tokens tokens_;
    std::unique_ptr<cpu_math::ThreadPool> pool_;
};

}  // namespace wim_dax::stt::engines::parakeet_tdt
