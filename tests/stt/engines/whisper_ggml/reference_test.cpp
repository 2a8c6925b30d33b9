// The C++ forward pass against the NumPy reference, for every stored weight type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::TensorType;
using cpu_math::ThreadPool;
namespace {

// Keeps the error and its yardstick apart, so that a caller can apply an absolute bound or one
// relative to `scale`.
struct Difference {
    float max_abs = 0.0f;
    float scale = 0.0f;  // largest magnitude in the reference
};

// The two maxima may come from different elements: {1, 10} against {1.2, 10} gives 0.2 and 10. The
// loop runs over `ours`, so `reference` must be at least as long.
Difference compare(const std::vector<float>& ours, const std::vector<float>& reference) {
    Difference d;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        d.max_abs = std::max(d.max_abs, std::abs(ours[i] - reference[i]));
        d.scale = std::max(d.scale, std::abs(reference[i]));
    }
    return d;
}

// `name` becomes the suffix of the test's name, so it must be unique and hold just letters, digits
// and underscores.
struct TypeCase {
    const char* name;
    TensorType type;
    int n_mels;
};

// Stored weights are expanded exactly, so every type is held to what f32 arithmetic allows: the
// largest difference relative to the largest reference value.
constexpr float kTolerance = 2e-5f;

class WhisperReference : public ::testing::TestWithParam<TypeCase> {};

// Each stage has its own check, so the first one to fail tells where the results part. The decoder
// is fed this encoder's output, not the reference's, so an encoder error can show up in the logits
// as well.
TEST_P(WhisperReference, SpectrogramEncoderAndLogitsMatchTheNumpyReference) {
    const TypeCase& c = GetParam();
    test::ModelShape shape;
    shape.n_mels = c.n_mels;
    const auto path = test::cached_model(shape, {.weight_type = c.type, .seed = 11});
    auto model = Model::load(path);
    ASSERT_TRUE(model) << model.error();
    const auto& h = (*model)->hparams();
    const auto samples = test::test_audio(2 * kSampleRate + 777);
    const auto& special = (*model)->vocabulary().special();
    const std::vector<Token> prompt{special.sot,
                                    (*model)->vocabulary().language_token(0),
                                    special.transcribe,
                                    special.timestamp_begin,
                                    300,
                                    301};
    // Takes the same file that was loaded, so both sides start from weights already rounded to the
    // stored type, and that rounding does not count as a difference.
    const auto reference = test::reference_forward(path, h, samples, prompt);

    ThreadPool pool(3);
    const auto mel = log_mel_spectrogram(samples, (*model)->mel_filters(), h.n_mels, pool);
    ASSERT_TRUE(mel);
    // Has to end the test on a mismatch, as the comparison that follows indexes the reference by
    // our length.
    ASSERT_EQ(mel->data.size(), reference.mel.size());
    const auto mel_diff = compare(mel->data, reference.mel);
    EXPECT_LT(mel_diff.max_abs, 2e-4f) << "spectrogram";

    Encoder encoder(**model, pool);
    encoder.run(*mel, 0);
    const auto encoded_diff = compare(encoder.output(), reference.encoded);
    // The comparison is strict, so an empty output or an all-zero reference fails, as the bound is
    // then 0.
    EXPECT_LT(encoded_diff.max_abs, kTolerance * encoded_diff.scale) << "encoder";

    Decoder decoder(**model, pool);
    decoder.set_slots(1);
    decoder.set_audio(encoder.output());
    std::vector<DecoderInput> batch;
    // The whole prompt goes in as one batch, at positions 0 to 5, to match the reference's six
    // rows of logits, one for each prompt token.
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        batch.push_back({prompt[i], static_cast<int>(i), 0, true});
    }
    std::vector<float> logits;
    decoder.run(batch, logits);
    const auto logits_diff = compare(logits, reference.logits);
    EXPECT_LT(logits_diff.max_abs, kTolerance * logits_diff.scale) << "logits";
}

// The two f16 cases differ only in their mel bands, so a failure in just one of them points to the
// band count rather than the weight type.
INSTANTIATE_TEST_SUITE_P(StoredTypes, WhisperReference,
                         ::testing::Values(TypeCase{"f32", TensorType::F32, 80},
                                           TypeCase{"f16", TensorType::F16, 80},
                                           TypeCase{"f16_128_mels", TensorType::F16, 128},
                                           TypeCase{"q4_0", TensorType::Q4_0, 80},
                                           TypeCase{"q4_1", TensorType::Q4_1, 80},
                                           TypeCase{"q5_0", TensorType::Q5_0, 80},
                                           TypeCase{"q5_1", TensorType::Q5_1, 80},
                                           TypeCase{"q8_0", TensorType::Q8_0, 80},
                                           TypeCase{"q5_K", TensorType::Q5_K, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
