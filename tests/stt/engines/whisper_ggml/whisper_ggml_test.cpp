// Whole transcriptions through the module's interface, with a tiny model of random weights.
#include <gtest/gtest.h>

#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

std::shared_ptr<const Model> tiny_model() {
    static const auto model = *Model::load(test::cached_model({}, {.seed = 5}));
    return model;
}

FullParams beam_params() {
    auto params = default_full_params(SamplingStrategy::BeamSearch);
    params.beam_size = 3;
    params.n_threads = 2;
    params.language = std::nullopt;
    params.suppress_nst = true;
    params.no_speech_thold = 0.2f;
    return params;
}

TEST(WhisperGgml, TranscribesAudioIntoOrderedSegmentsWithinTheAudio) {
    State state(tiny_model());
    const auto audio = test::test_audio(3 * 16000);
    const auto result = state.full(beam_params(), audio);
    ASSERT_TRUE(result) << result.error().message;
    int64_t previous = 0;
    for (const auto& segment : *result) {
        EXPECT_LE(previous, segment.t0);
        EXPECT_LE(segment.t0, segment.t1);
        EXPECT_LE(segment.t1, 300);
        previous = segment.t0;
    }
}
}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
