// Whole transcriptions of the fixture models, one per stored type: every token the window loop
// feeds the decoder is the same as the one recorded from an earlier build, so a faster kernel
// that changes any logit enough to change a choice fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model_decoding.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/recording_decoding.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"
#include "stt/engines/whisper_ggml/transcriber.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::TensorType;
using cpu_math::ThreadPool;
namespace {

// Folds the tokens into one number in order, so a swapped pair changes the result as well as a
// replaced token does. An empty list gives the starting value.
uint64_t fingerprint(const std::vector<Token>& tokens) {
    uint64_t hash = 14695981039346656037ull;
    for (const Token token : tokens) {
        // The step through uint32_t zero-extends the token, so a negative one would not set the
        // upper 32 bits of the word that is mixed in.
        hash = (hash ^ static_cast<uint64_t>(static_cast<uint32_t>(token))) * 1099511628211ull;
    }
    return hash;
}

struct TranscriptionCase {
    const char* name;
    TensorType type;
    int32_t n_state;  // 64 is narrower than a block of the matrix product; q5_K needs rows of 256s
    SamplingStrategy strategy;
    // The number of tokens fed to the decoder over the whole run, not the length of the
    // transcribed text.
    std::size_t tokens;
    uint64_t fingerprint;
};

class WhisperTranscriptionTable : public ::testing::TestWithParam<TranscriptionCase> {};

TEST_P(WhisperTranscriptionTable, GivesTheRecordedTokens) {
    const TranscriptionCase& c = GetParam();
    test::ModelShape shape;
    shape.n_state = c.n_state;
    // Keeps every head 64 wide: 64 gives 1 head, 384 gives 6 and 512 gives 8. A width below 64
    // would divide to 0 heads.
    shape.n_head = c.n_state / 64;
    // The recorded numbers belong to this seed and shape; changing either makes another model and
    // calls for every row to be recorded again.
    const auto model = Model::load(test::cached_model(shape, {.weight_type = c.type, .seed = 21}));
    ASSERT_TRUE(model) << model.error();
    ThreadPool pool(3);
    const auto mel = log_mel_spectrogram(test::test_audio(4 * kSampleRate, 3),
                                         (*model)->mel_filters(), (*model)->hparams().n_mels, pool);
    ASSERT_TRUE(mel);
    // Stands between the window loop and the model: transcribe() decodes through it, and it keeps
    // the tokens it was fed for the checks below.
    test::RecordingDecoding decoding(**model, *mel, pool);
    auto params = default_full_params(c.strategy);
    params.n_threads = 3;
    if (c.strategy == SamplingStrategy::BeamSearch) {
        params.beam_size = 3;
    }
    params.language = "en";
    const auto segments = transcribe(decoding, mel->n_len_org, params);
    ASSERT_TRUE(segments) << segments.error().message;
    // The count is checked apart from the fingerprint and without stopping the test, so a failure
    // shows whether the run changed length or only its choices.
    EXPECT_EQ(decoding.tokens().size(), c.tokens);
    // A mismatch prints the new value in hex, the form the table below holds it in.
    EXPECT_EQ(fingerprint(decoding.tokens()), c.fingerprint)
        << "0x" << std::hex << fingerprint(decoding.tokens());
}

// The f32 and f16 rows hold the same fingerprint, so half precision changes no choice at this
// width. The quantized rows feed 234 tokens too but differ in which ones, so each needs its own
// value. The row's name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FixtureModels, WhisperTranscriptionTable,
    ::testing::Values(TranscriptionCase{"f32", TensorType::F32, 64, SamplingStrategy::BeamSearch,
                                        234, 0xc2e83d9e35fe88deull},
                      TranscriptionCase{"f16", TensorType::F16, 64, SamplingStrategy::BeamSearch,
                                        234, 0xc2e83d9e35fe88deull},
                      TranscriptionCase{"f16_greedy", TensorType::F16, 64, SamplingStrategy::Greedy,
                                        698, 0xd4ae4e408cd29353ull},
                      TranscriptionCase{"f16_tiny_width", TensorType::F16, 384,
                                        SamplingStrategy::BeamSearch, 234, 0x047c7cdae235330dull},
                      TranscriptionCase{"q4_0", TensorType::Q4_0, 64, SamplingStrategy::BeamSearch,
                                        234, 0xd5866e4c3a36a80cull},
                      TranscriptionCase{"q4_1", TensorType::Q4_1, 64, SamplingStrategy::BeamSearch,
                                        234, 0x3604f44891a24ae1ull},
                      TranscriptionCase{"q5_0", TensorType::Q5_0, 64, SamplingStrategy::BeamSearch,
                                        234, 0x0f2979df0818f0beull},
                      TranscriptionCase{"q5_1", TensorType::Q5_1, 64, SamplingStrategy::BeamSearch,
                                        234, 0x939379f088dc1876ull},
                      TranscriptionCase{"q8_0", TensorType::Q8_0, 64, SamplingStrategy::BeamSearch,
                                        234, 0xe0cefacd9830a946ull},
                      TranscriptionCase{"q5_K_base_width", TensorType::Q5_K, 512,
                                        SamplingStrategy::BeamSearch, 234, 0xbc8663c1bee66c03ull}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
