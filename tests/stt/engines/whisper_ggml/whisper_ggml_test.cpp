// Whole transcriptions through the module's interface, with a tiny model of random weights; the
// states of a model lent one per transcription: transcriptions in turn share one state, an
// overlapping one gets a state of its own that goes when it is given back, and a state decodes
// the same whatever it decoded before.
#include <gtest/gtest.h>

#include <cmath>

#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"
#include "stt/engines/whisper_ggml/state_pool.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::TensorType;
namespace {

// Loaded once, on first use, and shared by the tests that ask for it. Every call returns the same
// object, which the StatePool test relies on when it compares model addresses.
std::shared_ptr<const Model> tiny_model() {
    static const auto model = *Model::load(test::cached_model({}, {.seed = 5}));
    return model;
}

// The common starting point of these tests; a test that needs another thread count or language
// changes its own copy.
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
        // Segment times are in hundredths of a second, so the three seconds of audio end at 300.
        EXPECT_LE(segment.t1, 300);
        // Only the starts have to be in order: a segment may begin before the one ahead of it has
        // ended.
        previous = segment.t0;
    }
}
TEST(WhisperGgml, TheSameAudioGivesTheSameSegmentsWithAnyThreadCount) {
    State state(tiny_model());
    // 32123 samples, so the audio does not end on a whole second.
    const auto audio = test::test_audio(2 * 16000 + 123);
    auto params = beam_params();
    params.n_threads = 1;
    // Both runs use one state, so the comparison also needs the second run to be unaffected by
    // what the first left behind.
    const auto one = state.full(params, audio);
    params.n_threads = 3;
    const auto three = state.full(params, audio);
    ASSERT_TRUE(one && three);
    ASSERT_EQ(one->size(), three->size());
    for (std::size_t i = 0; i < one->size(); ++i) {
        EXPECT_EQ((*one)[i].text, (*three)[i].text);
        EXPECT_EQ((*one)[i].t0, (*three)[i].t0);
    }
}

TEST(WhisperGgml, EnglishOnlyModelsTranscribeWithoutLanguageTokens) {
    test::ModelShape english;
    // One entry fewer than the 51865 of the multilingual vocabulary; the vocabulary size is what
    // tells the two kinds of model apart.
    english.n_vocab = 51864;
    const auto model =
        Model::load(test::cached_model(english, {.weight_type = TensorType::Q4_1, .seed = 8}));
    ASSERT_TRUE(model) << model.error();
    EXPECT_FALSE((*model)->is_multilingual());
    State state(*model);
    auto params = beam_params();
    params.language = "de";  // ignored: the model knows one language
    EXPECT_TRUE(state.full(params, test::test_audio(3 * 16000)));
}

TEST(WhisperGgml, SilenceAndTooShortAudioGiveNoSegmentsAndBadSamplesFail) {
    State state(tiny_model());
    // 15000 samples are about 0.94 s at 16000 a second. Audio this short is a success with an
    // empty list, not an error.
    const auto short_audio = state.full(beam_params(), test::test_audio(15000));
    ASSERT_TRUE(short_audio);
    EXPECT_TRUE(short_audio->empty()) << "less than a second";
    std::vector<float> broken = test::test_audio(32000);
    // A single NaN among 32000 samples is enough to fail the whole call, and the error code places
    // the failure in the spectrogram.
    broken[1000] = std::nanf("");
    const auto failed = state.full(beam_params(), broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, kErrorSpectrogram);
    EXPECT_TRUE(state.full(beam_params(), test::test_audio(32000))) << "the state stays usable";
}

TEST(StatePool, TranscriptionsInTurnShareOneStateAndAnOverlapsOwnGoesWhenGivenBack) {
    StatePool pool(tiny_model());
    EXPECT_EQ(pool.states(), 0) << "a state is made for the first transcription";
    // Kept past the end of its lease only to compare addresses; it is not dereferenced.
    const State* first = nullptr;
    {
        const auto lease = pool.lend();
        first = &*lease;
    }
    {
        const auto lease = pool.lend();
        EXPECT_EQ(&*lease, first) << "the kept state is lent again";
        EXPECT_EQ(pool.states(), 1);
    }
    {
        // Declared in the outer block so that it outlives the overlapping lease. The count goes 2
        // while both are out, stays 2 when the overlap's state comes back and is kept idle, then
        // drops to 1 when this one comes back and finds an idle state already there.
        auto held = pool.lend();
        {
            const auto overlapping = pool.lend();
            EXPECT_NE(&*overlapping, &*held);
            EXPECT_EQ(pool.states(), 2);
        }
        EXPECT_EQ(pool.states(), 2) << "given back first, the overlap's state is kept";
    }
    EXPECT_EQ(pool.states(), 1) << "a second idle state is freed";
    // The pool refers to the very model it was given, not to a copy of its weights.
    EXPECT_EQ(&pool.model(), tiny_model().get());
}

TEST(StatePool, ALentStateDecodesAsAFreshOneWhateverItDecodedBefore) {
    StatePool pool(tiny_model());
    const auto short_audio = test::test_audio(3 * 16000 + 517, 11);
    // Two windows and beams first: longer caches and more slots than the short audio needs.
    ASSERT_TRUE(pool.lend()->full(beam_params(), test::test_audio(35 * 16000)));
    // The lease is a temporary that ends with its statement, so the long run's state is back in
    // the pool before this call and is lent again.
    const auto reused = pool.lend()->full(beam_params(), short_audio);
    const auto fresh = State(tiny_model()).full(beam_params(), short_audio);
    // One state in the pool shows that the long and the short run shared it; the fresh state was
    // made outside the pool.
    ASSERT_EQ(pool.states(), 1);
    ASSERT_TRUE(reused && fresh);
    ASSERT_EQ(reused->size(), fresh->size());
    // Two empty lists would match without comparing anything, so the loop below needs at least one
    // segment.
    ASSERT_FALSE(fresh->empty()) << "the random model says something about this audio";
    for (std::size_t i = 0; i < fresh->size(); ++i) {
        EXPECT_EQ((*reused)[i].text, (*fresh)[i].text);
        EXPECT_EQ((*reused)[i].t0, (*fresh)[i].t0);
        EXPECT_EQ((*reused)[i].t1, (*fresh)[i].t1);
        // Compared for exact equality: a reused state must give the same bits, not merely a close
        // probability.
        EXPECT_EQ((*reused)[i].no_speech_prob, (*fresh)[i].no_speech_prob);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
