// The smoother under each acoustic profile's counts: how a run starts, how long it outlasts
// the voice, and what an error or a reset leaves behind.
#include <gtest/gtest.h>

#include "audio_toolkit/vad_smoother.h"
#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using audio_test::ScriptedDetector;
using Answer = ScriptedDetector::Answer;

// A smoother over a script; frame i carries the value i in every sample.
class Smoothed {
public:
    // The raw pointer is taken before the detector moves into the smoother, which owns it from
    // then on. It stays valid as long as `smoother_` does.
    explicit Smoothed(AcousticProfile profile) {
        auto inner = std::make_unique<ScriptedDetector>();
        script_ = inner.get();
        smoother_ = std::make_unique<VadSmoother>(std::move(inner), vad_tuning(profile));
    }

    std::expected<VadVerdict, std::string> push(Answer answer) {
        // The answer goes into the script before the frame is pushed, so the detector has it when
        // asked.
        script_->script.push_back(answer);
        // The number goes up on failed pushes too and is not touched by reset(), so a sample's
        // value names its frame for the whole test. The buffer is reused, so each push overwrites
        // the previous frame.
        frame_.assign(kVadFrameSamples, static_cast<float>(next_++));
        return smoother_->push_frame(frame_);
    }
    // An error fails the test and counts as no speech.
    bool speech(Answer answer) {
        auto verdict = push(answer);
        EXPECT_TRUE(verdict.has_value());
        return verdict && verdict->is_speech();
    }
    void reset() { smoother_->reset(); }

private:
    std::unique_ptr<VadSmoother> smoother_;
    ScriptedDetector* script_ = nullptr;
    std::vector<float> frame_;
    int next_ = 0;
};

// The counts are written out here and not read from vad_tuning(), so a change in the tuning makes
// these tests fail.
struct ProfileCase {
    const char* name;
    AcousticProfile profile;
    int onset;     // voiced frames in a row that start a run
    int prefill;   // frames kept from before the onset
    int hangover;  // unvoiced frames still passed as speech
};

class SmoothedVadProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(SmoothedVadProfile, ALoneVoicedFrameStartsARunOnlyWhenTheOnsetIsOne) {
    const ProfileCase& c = GetParam();
    Smoothed vad(c.profile);
    vad.speech(Answer::Quiet);
    EXPECT_EQ(vad.speech(Answer::Voice), c.onset == 1);
}

TEST_P(SmoothedVadProfile, TheFirstSpeechHandsOutThePrefillAndTheOnset) {
    const ProfileCase& c = GetParam();
    Smoothed vad(c.profile);
    // Forty quiet frames are more than either prefill, so the result also shows that older frames
    // are let go.
    for (int i = 0; i < 40; ++i) {
        vad.speech(Answer::Quiet);
    }
    // With an onset of 1 this loop does nothing and the first voiced frame starts the run.
    for (int i = 1; i < c.onset; ++i) {
        EXPECT_FALSE(vad.speech(Answer::Voice));
    }
    const auto start = vad.push(Answer::Voice);
    ASSERT_TRUE(start && start->is_speech());
    const auto samples = start->samples();
    // Earlier onset frames count as part of the prefill, and the extra one is the current frame.
    // Normal ends at frame 41 and hands out 26 to 41, 16 frames; Quiet ends at 40 and hands out 20
    // to 40, 21 frames.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.prefill + 1) * kVadFrameSamples);
    // Oldest first, ending with the frame just pushed.
    const int last = 40 + c.onset - 1;
    EXPECT_EQ(samples.front(), static_cast<float>(last - c.prefill));
    EXPECT_EQ(samples.back(), static_cast<float>(last));
}

TEST_P(SmoothedVadProfile, TheRunOutlastsTheVoiceByTheHangover) {
    const ProfileCase& c = GetParam();
    Smoothed vad(c.profile);
    for (int i = 0; i < c.onset; ++i) {
        vad.speech(Answer::Voice);
    }
    // For Normal, quiet frames 1 to 15 still pass as speech and the 16th does not.
    for (int i = 1; i <= c.hangover; ++i) {
        EXPECT_TRUE(vad.speech(Answer::Quiet)) << "unvoiced frame " << i;
    }
    EXPECT_FALSE(vad.speech(Answer::Quiet)) << "unvoiced frame " << c.hangover + 1;
}

// The profile's name becomes part of the test name, where GoogleTest allows just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, SmoothedVadProfile,
                         ::testing::Values(ProfileCase{"Normal", AcousticProfile::Normal, 2, 15,
                                                       15},
                                           ProfileCase{"Quiet", AcousticProfile::Quiet, 1, 20, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmoothedVad, AnErrorInsideARunLeavesTheRunAndItsOutput) {
    Smoothed vad(AcousticProfile::Quiet);
    vad.speech(Answer::Quiet);
    const auto start = vad.push(Answer::Voice);
    ASSERT_TRUE(start && start->is_speech());
    // A copy, because samples() is a view. Reading that view again after the failed push shows
    // whether the smoother disturbed its output.
    const std::vector<float> handed_out(start->samples().begin(), start->samples().end());
    const auto failed = vad.push(Answer::Fail);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "scripted failure");
    EXPECT_EQ(std::vector<float>(start->samples().begin(), start->samples().end()), handed_out);
    // Still in speech with the whole hangover left.
    for (int i = 1; i <= 25; ++i) {
        EXPECT_TRUE(vad.speech(Answer::Quiet)) << "unvoiced frame " << i;
    }
    EXPECT_FALSE(vad.speech(Answer::Quiet));
}

TEST(SmoothedVad, ResetForgetsThePrefill) {
    Smoothed vad(AcousticProfile::Quiet);
    // Ten frames fit in Quiet's prefill of 20, so without the reset the start would hand out 11
    // frames.
    for (int i = 0; i < 10; ++i) {
        vad.speech(Answer::Quiet);
    }
    vad.reset();
    const auto start = vad.push(Answer::Voice);
    ASSERT_TRUE(start && start->is_speech());
    EXPECT_EQ(start->samples().size(), kVadFrameSamples) << "only the frame after the reset";
    // The quiet frames were 0 to 9, and the numbering goes on across the reset.
    EXPECT_EQ(start->samples().front(), 10.0f);
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
