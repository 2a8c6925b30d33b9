/*
 * Drives FrameStage frame by frame and checks what it stores: gained and limited samples, speech
 * let through by the detector, a fallback for rejected audio, and the plain recording with its
 * pauses and runs. Detector answers come from a script that is used up one per recorded frame, so
 * answers and deliveries must stay in step. Tests of pre-roll and hangover wrap that script in a
 * VadSmoother, and the sample offsets they expect are frame numbers times 480.
 */
#include "audio_toolkit/frame_stage.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "audio_toolkit/vad_smoother.h"
#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using audio_test::ScriptedDetector;
using Answer = ScriptedDetector::Answer;

// A constant frame has a standard deviation of zero, so it never counts as audible, however high
// the value.
std::vector<float> frame_of(float value) {
    return std::vector<float>(480, value);
}

// Alternating ±level: standard deviation and peak are both `level`.
std::vector<float> buzz(float level) {
    std::vector<float> frame(480);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = i % 2 == 0 ? level : -level;
    }
    return frame;
}

TEST(FrameStage, SoftLimiterBendsAboveTheKneeAndNeverReachesOne) {
    struct Case {
        float x;
        float expected;
    };
    // With gain 2, 0.45 lands on 0.9 and is still linear. 0.5 would become 1.0 but is bent to 0.9
    // + 0.1 * (1 - 1/e) = 0.963212, and negative input mirrors it.
    for (const Case c : {Case{0.3f, 0.6f}, Case{0.45f, 0.9f}, Case{0.5f, 0.963212f},
                         Case{-0.5f, -0.963212f}, Case{0.0f, 0.0f}}) {
        EXPECT_NEAR(soft_limit(2.0f, c.x), c.expected, 1e-5f) << c.x;
    }
    // The bound includes 1.0 because a curve that only approaches one can round to it in float for
    // large input.
    for (const float x : {0.6f, 1.0f, 5.0f, 1e6f, -1e6f}) {
        EXPECT_LE(std::abs(soft_limit(2.0f, x)), 1.0f) << x;
    }
}

TEST(FrameStage, GainAtOrNearOnePassesFramesBitForBit) {
    // A gain of 0.5 does not attenuate, and 1.0005 is close enough to one to be skipped. The
    // limiter is bypassed too, as the 1.5 sample shows.
    for (const float gain : {1.0f, 0.5f, 1.0005f}) {
        FrameStage stage({.capture_gain = gain}, nullptr);
        const std::vector<float> frame{0.95f, -0.999f, 0.123456f, 1.5f};
        stage.deliver_frame(frame, true);
        EXPECT_EQ(stage.speech_samples(), frame) << "gain " << gain;
    }
}

TEST(FrameStage, QuietProfileGainIsAppliedBeforeTheGate) {
    FrameStage stage(capture_tuning(AcousticProfile::Quiet), nullptr);
    stage.deliver_frame(std::vector<float>{0.3f, 0.5f, -0.5f, 3.0f}, true);
    const auto& kept = stage.speech_samples();
    ASSERT_EQ(kept.size(), 4u);
    // The expected values are those of gain 2: 0.3 becomes 0.6, and 0.5 is already past the knee.
    EXPECT_NEAR(kept[0], 0.6f, 1e-6f);
    EXPECT_NEAR(kept[1], 0.963212f, 1e-5f);
    EXPECT_NEAR(kept[2], -0.963212f, 1e-5f);
    EXPECT_LE(kept[3], 1.0f);
}

TEST(FrameStage, IdleFramesAreDiscardedAndNeverReachTheDetector) {
    auto detector = std::make_shared<SharedVoiceDetector>(std::make_unique<ScriptedDetector>());
    // Borrowed pointer: the detector keeps ownership, so it must outlive each use of script.
    auto* script = static_cast<ScriptedDetector*>(detector->detector.get());
    script->script = {Answer::Voice, Answer::Voice};
    FrameStage stage({}, detector);
    stage.deliver_frame(buzz(0.5f), false);
    EXPECT_TRUE(stage.speech_samples().empty());
    // Both answers are still queued, which proves that the detector was not asked.
    EXPECT_EQ(script->script.size(), 2u);
}

TEST(FrameStage, WithoutDetectorEveryRecordedFrameIsKept) {
    FrameStage stage({}, nullptr);
    for (int i = 0; i < 5; ++i) {
        stage.deliver_frame(frame_of(0.0f), true);
    }
    // Even silence is kept as speech, so there is nothing for the fallback to collect.
    EXPECT_EQ(stage.speech_samples().size(), 5u * 480);
    EXPECT_TRUE(stage.fallback().samples.empty());
}

// Frame-by-frame fallback behaviour while the detector keeps rejecting.
class FrameStageFallback : public ::testing::Test {
protected:
    FrameStageFallback()
        : detector_(std::make_shared<SharedVoiceDetector>(std::make_unique<ScriptedDetector>())),
          script_(static_cast<ScriptedDetector*>(detector_->detector.get())),
          stage_(capture_tuning(AcousticProfile::Normal), detector_) {}

    // Queues the answer just before the frame that uses it, so each call decides the fate of its
    // own frame.
    void deliver(const std::vector<float>& frame, Answer answer = Answer::Quiet) {
        script_->script.push_back(answer);
        stage_.deliver_frame(frame, true);
    }

    // Declaration order matters: script_ is taken from detector_, and stage_ shares it, so
    // detector_ has to be initialised first.
    std::shared_ptr<SharedVoiceDetector> detector_;
    ScriptedDetector* script_;
    FrameStage stage_;
};

TEST_F(FrameStageFallback, TwoAudibleFramesInARowConfirmIt) {
    deliver(buzz(0.03f));
    EXPECT_FALSE(stage_.fallback().confirmed);
    deliver(buzz(0.03f));
    EXPECT_TRUE(stage_.fallback().confirmed);
    // The frame that began the count is kept as well, not just the one that confirmed it.
    EXPECT_EQ(stage_.fallback().samples.size(), 2u * 480);
    EXPECT_TRUE(stage_.speech_samples().empty());
}

TEST_F(FrameStageFallback, AQuietFrameRestartsTheCount) {
    deliver(buzz(0.03f));
    deliver(buzz(0.001f));
    // Two audible frames so far, but the count is back at one because of the quiet frame between
    // them.
    deliver(buzz(0.03f));
    EXPECT_FALSE(stage_.fallback().confirmed);
    deliver(buzz(0.03f));
    EXPECT_TRUE(stage_.fallback().confirmed);
}

TEST(FrameStage, AudibleMeansEnoughSpreadAndEnoughPeak) {
    // Eight spikes of 0.02: deviation about 0.00256 and peak 0.02, just audible.
    std::vector<float> spikes(480, 0.0f);
    for (std::size_t i = 0; i < 480; i += 60) {
        spikes[i] = 0.02f;
    }
    struct Case {
        const char* name;
        std::vector<float> frame;
        bool audible;
    };
    // The constant frame fails on deviation despite its peak of 0.9; the 0.019 buzz has ample
    // deviation but stays under the 0.02 peak.
    const Case cases[] = {
        {"spikes at both thresholds", spikes, true},
        {"loud constant", frame_of(0.9f), false},
        {"spread without peak", buzz(0.019f), false},
        {"well above both", buzz(0.5f), true},
    };
    for (const Case& c : cases) {
        // A fresh stage per case keeps one case's confirmation out of the next. The audible cases
        // also need the unscripted detector to reject frames, since speech would empty the
        // fallback.
        auto detector = std::make_shared<SharedVoiceDetector>(std::make_unique<ScriptedDetector>());
        FrameStage stage(capture_tuning(AcousticProfile::Normal), detector);
        stage.deliver_frame(c.frame, true);
        stage.deliver_frame(c.frame, true);
        EXPECT_EQ(stage.fallback().confirmed, c.audible) << c.name;
    }
}

TEST_F(FrameStageFallback, UnconfirmedFallbackIsTrimmedConfirmedOneGrows) {
    // 135 * 480 = 64800 samples, and the 32160 that remain are exactly 67 frames.
    for (int i = 0; i < 135; ++i) {
        deliver(frame_of(0.0f));
    }
    EXPECT_EQ(stage_.fallback().samples.size(), 32'160u)
        << "64800 samples are cut to their last 32160";
    deliver(buzz(0.03f));
    deliver(buzz(0.03f));
    ASSERT_TRUE(stage_.fallback().confirmed);
    const std::size_t confirmed_size = stage_.fallback().samples.size();
    // 200 more frames add 96000 samples, well past the length that was cut before, and silence
    // does not undo the confirmation.
    for (int i = 0; i < 200; ++i) {
        deliver(frame_of(0.0f));
    }
    EXPECT_EQ(stage_.fallback().samples.size(), confirmed_size + 200u * 480);
}

TEST_F(FrameStageFallback, NonFiniteFrameEmptiesItButStillReachesTheDetector) {
    deliver(buzz(0.03f));
    auto broken = buzz(0.03f);
    // One NaN sample is enough to discard the frame and the audible one before it. Without it, two
    // buzzes in a row would confirm the fallback.
    broken[7] = std::numeric_limits<float>::quiet_NaN();
    deliver(broken);
    EXPECT_TRUE(stage_.fallback().samples.empty());
    EXPECT_FALSE(stage_.fallback().confirmed);
    EXPECT_TRUE(script_->script.empty()) << "the detector saw both frames";
}

TEST_F(FrameStageFallback, SpeechEndsTheFallbackForTheRestOfTheRecording) {
    deliver(buzz(0.03f));
    deliver(buzz(0.2f), Answer::Voice);
    EXPECT_EQ(stage_.speech_samples().size(), 480u);
    EXPECT_TRUE(stage_.fallback().samples.empty());
    // These two frames would confirm a fresh fallback, but speech has already been found in this
    // recording.
    deliver(buzz(0.03f));
    deliver(buzz(0.03f));
    EXPECT_TRUE(stage_.fallback().samples.empty());
    EXPECT_FALSE(stage_.fallback().confirmed);
}

TEST_F(FrameStageFallback, DetectorErrorKeepsTheFrameAsSpeech) {
    deliver(buzz(0.03f));
    const auto failing = buzz(0.04f);
    deliver(failing, Answer::Fail);
    // An error counts as speech, so audio is not lost when the detector fails. Only the failing
    // frame is kept; the earlier rejected one goes with the fallback.
    EXPECT_EQ(stage_.speech_samples(), failing);
    EXPECT_TRUE(stage_.fallback().samples.empty());
}

// Onset on the second voiced frame (both kept), 15 frames of hangover, then a pause the gate
// drops; each later run hands out its 16 frames of pre-roll at once.
std::shared_ptr<SharedVoiceDetector> three_runs(std::size_t& frames) {
    std::deque<Answer> script;
    const auto add = [&](Answer answer, int count) { script.insert(script.end(), count, answer); };
    // Voiced frames are 0-2, 50-51 and 92-93, 94 frames in all. Onsets at 51 and 93 reach back to
    // 36 and 78, and hangover extends the first two runs to 17 and 66.
    add(Answer::Voice, 3);
    add(Answer::Quiet, 47);
    add(Answer::Voice, 2);
    add(Answer::Quiet, 40);
    add(Answer::Voice, 2);
    // Read before the script is moved into the detector below.
    frames = script.size();
    return std::make_shared<SharedVoiceDetector>(
        std::make_unique<VadSmoother>(std::make_unique<ScriptedDetector>(std::move(script)),
                                      vad_tuning(AcousticProfile::Normal)));
}

// Frame `number` of a test recording, told apart by its value.
std::vector<float> numbered(std::size_t number) {
    return frame_of(static_cast<float>(number) / 1000.0f);
}

// Both ends are included, so 3 to 5 gives three frames.
std::vector<float> frames_numbered(std::size_t first, std::size_t last) {
    std::vector<float> samples;
    for (std::size_t number = first; number <= last; ++number) {
        const auto frame = numbered(number);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    return samples;
}

TEST(FrameStage, TheRecogniserHearsThePlainRecordingFromTheFirstSpeechOnPausesIncluded) {
    std::size_t frames = 0;
    FrameStage stage({}, three_runs(frames));
    std::vector<std::optional<std::size_t>> pauses;  // as each frame left it
    for (std::size_t i = 0; i < frames; ++i) {
        // The buzz is the enhanced frame that the gate stores as speech; the numbered one is the
        // plain frame that goes to heard_samples.
        stage.deliver_frame(buzz(0.1f), true, numbered(i));
        pauses.push_back(stage.pause_start());
    }
    // The gate kept frames 0-17, 36-66 and 78-93 of the enhanced ones.
    for (std::size_t i = 0; i < frames; ++i) {
        // A pause lasts until the onset that hands out the next run's pre-roll.
        const bool paused = (i >= 18 && i < 51) || (i >= 67 && i < 93);
        // The value is a sample offset: 18 * 480 = 8640 after frames 18 to 50, and 67 * 480 =
        // 32160 after frames 67 to 92.
        EXPECT_EQ(pauses[i],
                  paused ? std::optional<std::size_t>((i < 51 ? 18 : 67) * 480) : std::nullopt)
            << "after frame " << i << ", a pause begins at the first frame the gate dropped";
    }
    EXPECT_EQ(stage.speech_samples().size(), (18 + 31 + 16) * 480u);
    EXPECT_EQ(stage.heard_samples(), frames_numbered(0, frames - 1));
    // The first run is not listed, since the heard recording begins with it.
    EXPECT_EQ(stage.run_starts(), (std::vector<std::size_t>{36 * 480, 78 * 480}))
        << "each later run starts where its pre-roll does";

    stage.begin_recording();
    EXPECT_TRUE(stage.heard_samples().empty());
    EXPECT_TRUE(stage.run_starts().empty()) << "a new recording starts without runs";
}

TEST(FrameStage, NothingBeforeTheFirstSpeechIsHeardAndAFrameStandsForItselfWithoutAPlainOne) {
    FrameStage stage({}, std::make_shared<SharedVoiceDetector>(std::make_unique<VadSmoother>(
                             std::make_unique<ScriptedDetector>(
                                 std::deque<Answer>({Answer::Quiet, Answer::Quiet, Answer::Quiet,
                                                     Answer::Voice, Answer::Voice, Answer::Quiet})),
                             VadTuning{.prefill_frames = 1, .hangover_frames = 0})));
    for (std::size_t i = 0; i < 6; ++i) {
        stage.deliver_frame(numbered(i), true);
        // Offsets count from the first heard sample, not from the first delivered one: frames 3
        // and 4 come before the pause, hence 2 * 480.
        EXPECT_EQ(stage.pause_start(), i == 5 ? std::optional<std::size_t>(2 * 480) : std::nullopt)
            << "no pause before the first speech; frame " << i;
    }
    // The onset on frame 4 hands out frames 3 and 4; frame 5 ends the run but is heard.
    EXPECT_EQ(stage.heard_samples(), frames_numbered(3, 5));
    EXPECT_EQ(stage.speech_samples(), frames_numbered(3, 4));
}

TEST(FrameStage, APreRollReachingIntoTheRunBeforeStartsTheRunAtTheFirstFrameItDidNotKeep) {
    std::deque<Answer> script;
    const auto add = [&](Answer answer, int count) { script.insert(script.end(), count, answer); };
    add(Answer::Voice, 3);   // 0-2, then 15 frames of hangover to 17 and the end at 18
    add(Answer::Quiet, 16);  // the second run's pre-roll (5-20) overlaps it
    add(Answer::Voice, 2);   // 19-20
    // Taken before the move below; 3 + 16 + 2 = 21 frames.
    const std::size_t frames = script.size();
    FrameStage stage({}, std::make_shared<SharedVoiceDetector>(std::make_unique<VadSmoother>(
                             std::make_unique<ScriptedDetector>(std::move(script)),
                             vad_tuning(AcousticProfile::Normal))));
    for (std::size_t i = 0; i < frames; ++i) {
        stage.deliver_frame(buzz(0.1f), true, numbered(i));
    }
    EXPECT_EQ(stage.heard_samples(), frames_numbered(0, frames - 1)) << "each frame once";
    // Frames 5-17 of the pre-roll already belong to the first run, so the second starts at frame
    // 18.
    EXPECT_EQ(stage.run_starts(), (std::vector<std::size_t>{18 * 480}));
    // 18 + 16 = 34 frames against 21 heard: the 13 overlapping frames are stored twice as speech.
    EXPECT_EQ(stage.speech_samples().size(), (18 + 16) * 480u) << "the gate's own pre-roll repeats";
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
