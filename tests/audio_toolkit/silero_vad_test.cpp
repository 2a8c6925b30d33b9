/*
 * Checks the voice detector first on a tiny ONNX graph whose output can be worked out by hand,
 * then on the real model behind the full gate. The hand-made graph makes thresholds, carried
 * state, refused frames and run errors exact, as each accepted frame shifts later probabilities by
 * a known step. That state is also why most tests create a new detector and why the order of calls
 * within a test matters. The last test feeds synthesized speech through the gate frame by frame
 * and compares the kept range with where the sound is audible.
 */
#include "audio_toolkit/silero_vad.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "audio_toolkit/vad_smoother.h"
#include "support/fixture_cache.h"
#include "support/onnx_fixture.h"
#include "support/speech_fixture.h"

namespace wim_dax::audio_toolkit {
namespace {

// A stand-in with the model's inputs and outputs: the probability is the frame's peak magnitude
// plus the mean of h, and every run adds 0.125 to the state, so the state's carry is visible.
nlohmann::json stand_in_model(const char* state_input = "h") {
    using nlohmann::json;
    const json state_shape = {2, "batch", 64};
    // With zero state a constant frame of 0.25 scores 0.25, and the same frame scores 0.375 on the
    // next run, because hn is h plus 0.125. Passing another `state_input` renames the graph input
    // and both places that use it, so the graph stays valid by itself.
    return {
        {"inputs",
         {{{"name", "input"}, {"type", "float"}, {"shape", {"batch", "sequence"}}},
          {{"name", "sr"}, {"type", "int64"}, {"shape", json::array()}},
          {{"name", state_input}, {"type", "float"}, {"shape", state_shape}},
          {{"name", "c"}, {"type", "float"}, {"shape", state_shape}}}},
        {"outputs",
         {{{"name", "output"}, {"type", "float"}, {"shape", {"batch", 1}}},
          {{"name", "hn"}, {"type", "float"}, {"shape", state_shape}},
          {{"name", "cn"}, {"type", "float"}, {"shape", state_shape}}}},
        {"initializers",
         {{{"name", "step"}, {"type", "float"}, {"dims", {1}}, {"values", {0.125}}}}},
        {"nodes",
         {{{"op", "Abs"}, {"inputs", {"input"}}, {"outputs", {"magnitude"}}},
          {{"op", "ReduceMax"},
           {"inputs", {"magnitude"}},
           {"outputs", {"peak"}},
           {"attributes", {{"axes", {1}}, {"keepdims", 1}}}},
          {{"op", "ReduceMean"},
           {"inputs", {state_input}},
           {"outputs", {"carried"}},
           {"attributes", {{"keepdims", 0}}}},
          {{"op", "Add"}, {"inputs", {"peak", "carried"}}, {"outputs", {"output"}}},
          {{"op", "Add"}, {"inputs", {state_input, "step"}}, {"outputs", {"hn"}}},
          {{"op", "Identity"}, {"inputs", {"c"}}, {"outputs", {"cn"}}}}},
    };
}

// The default of 480 samples is the one length the detector accepts; other sizes serve the refusal
// test.
std::vector<float> constant_frame(float value, std::size_t size = 480) {
    return std::vector<float>(size, value);
}

TEST(SileroVad, ProbabilityEqualToTheThresholdIsUnvoiced) {
    // Two detectors, because a second run on the same one would already carry 0.125 of state. The
    // first run scores exactly 0.25, a value floats hold without rounding, so the pair shows that
    // the comparison is strictly greater.
    auto at_threshold = SileroVad::create(test::onnx_model(stand_in_model()), 0.25f);
    auto below = SileroVad::create(test::onnx_model(stand_in_model()), 0.2499f);
    ASSERT_TRUE(at_threshold.has_value()) << at_threshold.error();
    ASSERT_TRUE(below.has_value()) << below.error();
    const auto frame = constant_frame(0.25f);
    EXPECT_FALSE(*(*at_threshold)->is_voice(frame));
    EXPECT_TRUE(*(*below)->is_voice(frame));
}

TEST(SileroVad, StateCarriesFromFrameToFrameUntilReset) {
    auto vad = SileroVad::create(test::onnx_model(stand_in_model()), 0.5f);
    ASSERT_TRUE(vad.has_value()) << vad.error();
    const auto quiet = constant_frame(0.0f);
    // Silence has a peak of 0, so the result is the state alone: 0.125 for each earlier run.
    EXPECT_FLOAT_EQ(*(*vad)->probability(quiet), 0.0f);
    EXPECT_FLOAT_EQ(*(*vad)->probability(quiet), 0.125f);
    EXPECT_FLOAT_EQ(*(*vad)->probability(quiet), 0.25f);
    (*vad)->reset();
    // Without the reset this fourth run would give 0.375.
    EXPECT_FLOAT_EQ(*(*vad)->probability(quiet), 0.0f);
}

TEST(SileroVad, PushFrameHandsBackTheVoicedFrameItself) {
    auto vad = SileroVad::create(test::onnx_model(stand_in_model()), 0.5f);
    ASSERT_TRUE(vad.has_value()) << vad.error();
    const auto loud = constant_frame(0.75f);
    const auto verdict = (*vad)->push_frame(loud);
    ASSERT_TRUE(verdict->is_speech());
    // Equal pointers mean the verdict views the caller's samples and holds no copy, so `loud` has
    // to live as long as the verdict is read.
    EXPECT_EQ(verdict->samples().data(), loud.data());
    // The earlier run left 0.125 of state, so this frame scores about 0.225, still below 0.5. The
    // temporary frame lasts until the end of the statement, long enough for is_speech().
    EXPECT_FALSE((*vad)->push_frame(constant_frame(0.1f))->is_speech());
}

TEST(SileroVad, FrameOfTheWrongLengthIsRefusedWithoutARun) {
    auto vad = SileroVad::create(test::onnx_model(stand_in_model()), 0.5f);
    ASSERT_TRUE(vad.has_value()) << vad.error();
    // One sample short, a longer frame and an empty one, all given to the same detector.
    for (const std::size_t size : {479u, 512u, 0u}) {
        const auto verdict = (*vad)->push_frame(constant_frame(0.0f, size));
        ASSERT_FALSE(verdict.has_value());
        EXPECT_EQ(verdict.error(), fmt::format("expected 480 samples, got {}", size));
    }
    // Had a refused frame reached the model, its state would show up here as 0.125 or more.
    EXPECT_FLOAT_EQ(*(*vad)->probability(constant_frame(0.0f)), 0.0f) << "no run happened";
}

TEST(SileroVad, ModelRunFailureIsReported) {
    // A model without the "h" input: loading works, the run does not.
    auto vad = SileroVad::create(test::onnx_model(stand_in_model("state")), 0.5f);
    ASSERT_TRUE(vad.has_value()) << vad.error();
    const auto verdict = (*vad)->push_frame(constant_frame(0.0f));
    ASSERT_FALSE(verdict.has_value());
    // Just the prefix is pinned; the reason that follows is printed if the check fails.
    EXPECT_TRUE(verdict.error().starts_with("Silero VAD error: ")) << verdict.error();
}

TEST(SileroVad, GateThatCannotLoadItsModelSaysWhy) {
    const auto gate =
        build_voice_activity_gate("/nonexistent/silero.onnx", AcousticProfile::Normal);
    ASSERT_FALSE(gate.has_value());
    // The two nested prefixes show that each layer adds its own context, and the path must survive
    // both so that the message names the missing model.
    EXPECT_TRUE(gate.error().starts_with("Failed to create SileroVad: Failed to create VAD: "))
        << gate.error();
    EXPECT_NE(gate.error().find("/nonexistent/silero.onnx"), std::string::npos) << gate.error();
}

// Finds where a run of the gate starts and ends, in samples of the input.
struct KeptRange {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t kept = 0;
};

KeptRange run_gate(VoiceDetector& gate, std::span<const float> audio) {
    KeptRange range;
    bool started = false;
    // A partial frame at the end is not pushed, since the detector refuses other lengths.
    for (std::size_t at = 0; at + kVadFrameSamples <= audio.size(); at += kVadFrameSamples) {
        const auto verdict = gate.push_frame(audio.subspan(at, kVadFrameSamples));
        EXPECT_TRUE(verdict.has_value()) << verdict.error();
        if (!verdict->is_speech()) {
            continue;
        }
        const std::size_t end = at + kVadFrameSamples;
        if (!started) {
            // The first speech verdict also holds earlier frames and ends with the frame just
            // pushed, so its start is found by counting back. With 16 frames handed out at frame
            // 66, end is 67 * 480 = 32160 and first is 32160 - 7680 = 24480.
            range.first = end - verdict->samples().size();
            started = true;
        }
        range.end = end;
        range.kept += verdict->samples().size();
    }
    return range;
}

TEST(SileroVad, RealModelKeepsTheSentenceAndDropsTheSilenceAroundIt) {
    const auto model = test::resource_path("models/silero_vad_v4.onnx");
    ASSERT_TRUE(std::filesystem::exists(model)) << "run scripts/setup.sh to install " << model;
    // Two seconds are far longer than the pre-roll and hangover, so silence that was wrongly kept
    // shows up.
    constexpr double kPad = 2.0;
    const auto audio =
        test::speech_samples("Please send the quarterly report to the whole team before Friday.",
                             {.pad_before_seconds = kPad, .pad_after_seconds = kPad});
    // Where the voice really is: espeak-ng leaves a little quiet of its own at both ends.
    const auto audible = [](float x) { return std::abs(x) > 0.01f; };
    const std::size_t speech_start =
        static_cast<std::size_t>(std::ranges::find_if(audio, audible) - audio.begin());
    // The backward search yields the number of quiet samples at the end, which makes this one past
    // the last audible sample. With 10 samples and the last audible at index 6, it is 10 - 3 = 7.
    const std::size_t speech_end =
        audio.size() -
        static_cast<std::size_t>(std::ranges::find_if(audio.rbegin(), audio.rend(), audible) -
                                 audio.rbegin());
    // Confirms that the padding is quiet and at 16 kHz: no audible sample before 32000.
    ASSERT_GE(speech_start, static_cast<std::size_t>(kPad * 16000));

    auto gate = build_voice_activity_gate(model, AcousticProfile::Normal);
    ASSERT_TRUE(gate.has_value()) << gate.error();
    const KeptRange kept = run_gate(**gate, audio);

    const auto tuning = vad_tuning(AcousticProfile::Normal);
    // One frame more than the prefill, because the first verdict includes the current frame. With
    // a prefill of 15 that is 16 * 480 = 7680 samples.
    const std::size_t pre_roll = (tuning.prefill_frames + 1) * kVadFrameSamples;
    const std::size_t hangover = (tuning.hangover_frames + 1) * kVadFrameSamples;
    // Three frames, or 90 ms, for the difference between an amplitude limit and the model's own
    // idea of where speech begins and ends.
    const std::size_t slack = 3 * kVadFrameSamples;
    // Allowances are added to one side and never subtracted, because these sizes are unsigned and
    // would wrap below zero.
    EXPECT_GE(kept.first + pre_roll + slack, speech_start) << "leading silence kept";
    EXPECT_LE(kept.first, speech_start + slack) << "the first word was cut";
    EXPECT_LE(kept.end, speech_end + hangover + slack) << "trailing silence kept";
    EXPECT_GE(kept.end + slack, speech_end) << "the last word was cut";
    EXPECT_EQ(kept.kept % kVadFrameSamples, 0u);
    // Less is fine, since a pause between two runs lies inside the range without being kept. More
    // would mean overlapping output.
    EXPECT_LE(kept.kept, kept.end - kept.first) << "no sample is handed out twice";
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
