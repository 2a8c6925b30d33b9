#pragma once

// The NumPy reference's results for a model file, some audio and a token prompt.

#include <filesystem>
#include <vector>

#include "stt/engines/whisper_ggml/model_file.h"
#include "stt/engines/whisper_ggml/vocabulary.h"

namespace wim_dax::stt::engines::whisper_ggml::test {

struct ReferenceResult {
    std::vector<float> mel;      // n_mels x frames
    std::vector<float> encoded;  // n_audio_ctx x n_state
    std::vector<float> logits;   // prompt tokens x n_vocab
};

ReferenceResult reference_forward(const std::filesystem::path& model, const Hparams& hparams,
                                  const std::vector<float>& samples,
                                  const std::vector<Token>& prompt);

// Deterministic audio with tones that glide and some noise.
std::vector<float> test_audio(int n_samples, unsigned seed = 7);

}  // namespace wim_dax::stt::engines::whisper_ggml::test
