/*
 * Drives a VadSmoother with scripted detector answers and checks which frames its verdicts hand
 * out. The driver queues one answer, fills a frame with its running number and pushes it, so the
 * samples of a verdict tell which frames came back. A run starts after a profile's number of
 * voiced frames in a row, opens with the frames kept in the history, and then lasts through a
 * number of quiet frames. Parameterized suites run these checks over the Normal and Quiet
 * profiles; single tests cover broken onsets, errors and resets.
 */
#include "audio_toolkit/vad_smoother.h"

#include <gtest/gtest.h>

#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using audio_test::ScriptedDetector;
using Answer = ScriptedDetector::Answer;

// Feeds numbered frames (every sample of frame i is i) through a smoother over a script.
class SmootherDriver {
public:
    explicit SmootherDriver(AcousticProfile profile) {
        auto inner = std::make_unique<ScriptedDetector>();
        // The raw pointer is taken before the detector moves into the smoother. It stays valid
        // because the smoother owns the detector and lives as long as this driver.
        script_ = inner.get();
        smoother_ = std::make_unique<VadSmoother>(std::move(inner), vad_tuning(profile));
    }

    std::expected<VadVerdict, std::string> push(Answer answer) {
        // Queues one answer for one frame, so the script stays in step with the frame numbers as
        // long as the smoother asks its detector once per push.
        script_->script.push_back(answer);
        // The number advances before the smoother answers, so frames whose detector call fails use
        // up a number too.
        frame_.assign(kVadFrameSamples, static_cast<float>(next_++));
        return smoother_->push_frame(frame_);
    }

    void push_many(Answer answer, int count) {
        for (int i = 0; i < count; ++i) {
            // A failed ASSERT leaves this helper but not the calling test, which goes on with
            // fewer frames pushed.
            ASSERT_TRUE(push(answer).has_value());
        }
    }

    VadSmoother& smoother() { return *smoother_; }
    const ScriptedDetector& script() const { return *script_; }
    // The number the next push will use; the frame pushed last is next_frame() - 1.
    int next_frame() const { return next_; }

private:
    std::unique_ptr<VadSmoother> smoother_;
    ScriptedDetector* script_ = nullptr;
    std::vector<float> frame_;
    int next_ = 0;
};

// The frame numbers a verdict hands out, one per 480 samples.
std::vector<int> frame_numbers(const VadVerdict& verdict) {
    std::vector<int> numbers;
    const auto samples = verdict.samples();
    for (std::size_t at = 0; at < samples.size(); at += kVadFrameSamples) {
        numbers.push_back(static_cast<int>(samples[at]));
    }
    return numbers;
}

// Both ends are included: range(8, 9) gives 8 and 9.
std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) {
        out.push_back(i);
    }
    return out;
}

struct OnsetCase {
    const char* name;
    AcousticProfile profile;
    int quiet_before;
    // Counts the frame that completes the onset as well. It is the smaller of prefill + 1 and the
    // frames pushed so far: 16 for Normal after 20 quiet frames, but 5 after 3 quiet and 2 voiced
    // ones.
    int expected_frames;

    // GoogleTest finds this friend by argument-dependent lookup and prints the case name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const OnsetCase& c, std::ostream* out) { *out << c.name; }
};

class VadSmootherOnset : public ::testing::TestWithParam<OnsetCase> {};

TEST_P(VadSmootherOnset, RunStartsWithThePreRollAndTheOnsetFrames) {
    const OnsetCase& c = GetParam();
    SmootherDriver driver(c.profile);
    driver.push_many(Answer::Quiet, c.quiet_before);
    const unsigned onset = vad_tuning(c.profile).onset_frames;
    // Runs once for Normal, whose onset is 2, and not at all for Quiet, whose onset is 1.
    for (unsigned i = 1; i < onset; ++i) {
        const auto early = driver.push(Answer::Voice);
        ASSERT_TRUE(early.has_value());
        EXPECT_FALSE(early->is_speech()) << "voiced frame " << i << " is still before the onset";
    }
    const auto start = driver.push(Answer::Voice);
    ASSERT_TRUE(start.has_value());
    ASSERT_TRUE(start->is_speech());
    // For NormalAfterSilence the quiet frames are 0 to 19 and the voiced ones 20 and 21, so last
    // is 21 and the run must hand out frames 6 to 21, oldest first.
    const int last = driver.next_frame() - 1;
    EXPECT_EQ(start->samples().size(), static_cast<std::size_t>(c.expected_frames) * 480);
    EXPECT_EQ(frame_numbers(*start), range(last - c.expected_frames + 1, last));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, VadSmootherOnset,
    ::testing::Values(OnsetCase{"NormalAfterSilence", AcousticProfile::Normal, 20, 16},
                      OnsetCase{"QuietAfterSilence", AcousticProfile::Quiet, 30, 21},
                      OnsetCase{"NormalShortHistory", AcousticProfile::Normal, 3, 5},
                      OnsetCase{"QuietShortHistory", AcousticProfile::Quiet, 3, 4},
                      OnsetCase{"NormalNoHistory", AcousticProfile::Normal, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VadSmoother, BrokenOnsetStartsCountingAgain) {
    SmootherDriver driver(AcousticProfile::Normal);
    // Two voiced frames in all, which is the Normal onset, but not in a row: each quiet frame sets
    // the count back.
    for (const Answer answer : {Answer::Voice, Answer::Quiet, Answer::Voice, Answer::Quiet}) {
        const auto verdict = driver.push(answer);
        ASSERT_TRUE(verdict.has_value());
        EXPECT_FALSE(verdict->is_speech());
    }
}

TEST(VadSmoother, HangoverCarriesTheRunThroughFifteenQuietFrames) {
    SmootherDriver driver(AcousticProfile::Normal);
    driver.push_many(Answer::Voice, 2);
    for (int i = 0; i < 15; ++i) {
        const auto verdict = driver.push(Answer::Quiet);
        ASSERT_TRUE(verdict->is_speech()) << "quiet frame " << i + 1;
        // Inside a run a verdict carries the newest frame alone; the history went out with the
        // first verdict.
        EXPECT_EQ(frame_numbers(*verdict), std::vector<int>{driver.next_frame() - 1});
    }
    EXPECT_FALSE(driver.push(Answer::Quiet)->is_speech()) << "the 16th quiet frame ends the run";
    // With an onset of 2, one voiced frame after the end of the run is not enough. It would be
    // speech if the run were still open.
    EXPECT_FALSE(driver.push(Answer::Voice)->is_speech()) << "a new run needs a new onset";
}

TEST(VadSmoother, VoiceInsideTheHangoverRestoresIt) {
    SmootherDriver driver(AcousticProfile::Normal);
    driver.push_many(Answer::Voice, 2);
    // Uses up 10 of the 15 hangover frames. If the voiced frame that follows did not restore the
    // count, the loop would fail at its sixth quiet frame.
    driver.push_many(Answer::Quiet, 10);
    EXPECT_TRUE(driver.push(Answer::Voice)->is_speech());
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(driver.push(Answer::Quiet)->is_speech()) << "quiet frame " << i + 1;
    }
    EXPECT_FALSE(driver.push(Answer::Quiet)->is_speech());
}

TEST(VadSmoother, DetectorErrorKeepsCountersAndTheFrame) {
    SmootherDriver driver(AcousticProfile::Normal);
    driver.push_many(Answer::Quiet, 2);
    EXPECT_FALSE(driver.push(Answer::Voice)->is_speech());
    const auto failed = driver.push(Answer::Fail);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "scripted failure");
    // The onset count survived the error, and the failed frame stayed in the history.
    const auto start = driver.push(Answer::Voice);
    ASSERT_TRUE(start->is_speech());
    // Frames 0 and 1 are quiet, 2 is voiced, 3 fails and 4 is voiced. All five fit into the
    // history, so a dropped failed frame would show as a gap.
    EXPECT_EQ(frame_numbers(*start), range(0, 4));
}

TEST(VadSmoother, ResetDuringARunForgetsItAndItsHistory) {
    SmootherDriver driver(AcousticProfile::Normal);
    driver.push_many(Answer::Quiet, 5);
    driver.push_many(Answer::Voice, 3);
    // Eight frames, 0 to 7, have gone in by now, and the run is open.
    driver.smoother().reset();
    EXPECT_EQ(driver.script().resets, 1u);
    // Would be speech if the run had survived the reset.
    EXPECT_FALSE(driver.push(Answer::Voice)->is_speech());
    const auto start = driver.push(Answer::Voice);
    ASSERT_TRUE(start->is_speech());
    // The driver goes on numbering across the reset, so a number below 8 here would reveal old
    // history.
    EXPECT_EQ(frame_numbers(*start), range(8, 9));
}

TEST(VadSmoother, IsVoiceAdvancesTheSmootherLikePushFrame) {
    auto inner =
        std::make_unique<ScriptedDetector>(std::deque{Answer::Voice, Answer::Voice, Answer::Quiet});
    VadSmoother smoother(std::move(inner), vad_tuning(AcousticProfile::Normal));
    const std::vector<float> frame(480, 0.0f);
    // The detector hears voice, but the onset of 2 is not reached yet: is_voice returns the
    // smoothed answer, not the raw one.
    EXPECT_FALSE(*smoother.is_voice(frame));
    EXPECT_TRUE(*smoother.is_voice(frame));
    EXPECT_TRUE(*smoother.is_voice(frame)) << "the hangover keeps the run going";
}

// The counts of each acoustic profile: how a run starts, how long it outlasts the voice, and
// what an error or a reset leaves behind.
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
    SmootherDriver vad(c.profile);
    (void)vad.push(Answer::Quiet);
    // Speech for Quiet with its onset of 1, not yet for Normal with 2.
    EXPECT_EQ(vad.push(Answer::Voice)->is_speech(), c.onset == 1);
}

TEST_P(SmoothedVadProfile, TheFirstSpeechHandsOutThePrefillAndTheOnset) {
    const ProfileCase& c = GetParam();
    SmootherDriver vad(c.profile);
    // Forty frames are more than either prefill of 15 or 20, so the history is full and has
    // already dropped its oldest frames.
    vad.push_many(Answer::Quiet, 40);
    for (int i = 1; i < c.onset; ++i) {
        EXPECT_FALSE(vad.push(Answer::Voice)->is_speech());
    }
    const auto start = vad.push(Answer::Voice);
    ASSERT_TRUE(start && start->is_speech());
    const auto samples = start->samples();
    // The prefill counts back from the frame just pushed, so earlier onset frames take up part of
    // it. Normal gives 15 + 1 = 16 frames, Quiet 20 + 1 = 21.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.prefill + 1) * kVadFrameSamples);
    // Oldest first, ending with the frame just pushed.
    const int last = 40 + c.onset - 1;
    // For Normal last is 40 + 2 - 1 = 41 and the first frame 26; for Quiet they are 40 and 20.
    EXPECT_EQ(samples.front(), static_cast<float>(last - c.prefill));
    EXPECT_EQ(samples.back(), static_cast<float>(last));
}

TEST_P(SmoothedVadProfile, TheRunOutlastsTheVoiceByTheHangover) {
    const ProfileCase& c = GetParam();
    SmootherDriver vad(c.profile);
    // Just enough voiced frames to open the run, so the hangover must be full from its first
    // speech frame.
    vad.push_many(Answer::Voice, c.onset);
    for (int i = 1; i <= c.hangover; ++i) {
        EXPECT_TRUE(vad.push(Answer::Quiet)->is_speech()) << "unvoiced frame " << i;
    }
    EXPECT_FALSE(vad.push(Answer::Quiet)->is_speech()) << "unvoiced frame " << c.hangover + 1;
}

INSTANTIATE_TEST_SUITE_P(Profiles, SmoothedVadProfile,
                         ::testing::Values(ProfileCase{"Normal", AcousticProfile::Normal, 2, 15,
                                                       15},
                                           ProfileCase{"Quiet", AcousticProfile::Quiet, 1, 20, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmoothedVad, AnErrorInsideARunLeavesTheRunAndItsOutput) {
    SmootherDriver vad(AcousticProfile::Quiet);
    (void)vad.push(Answer::Quiet);
    const auto start = vad.push(Answer::Voice);
    ASSERT_TRUE(start && start->is_speech());
    // Copied before the next push, so that the samples reached through `start` can be compared
    // with it once the detector has failed.
    const std::vector<float> handed_out(start->samples().begin(), start->samples().end());
    const auto failed = vad.push(Answer::Fail);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "scripted failure");
    EXPECT_EQ(std::vector<float>(start->samples().begin(), start->samples().end()), handed_out);
    // Still in speech with the whole hangover left.
    for (int i = 1; i <= 25; ++i) {
        // 25 is the full hangover of the Quiet profile; had the failed frame counted as quiet, the
        // last of these would no longer be speech.
        EXPECT_TRUE(vad.push(Answer::Quiet)->is_speech()) << "unvoiced frame " << i;
    }
    EXPECT_FALSE(vad.push(Answer::Quiet)->is_speech());
}

TEST(SmoothedVad, ResetForgetsThePrefill) {
    SmootherDriver vad(AcousticProfile::Quiet);
    vad.push_many(Answer::Quiet, 10);
    vad.smoother().reset();
    const auto start = vad.push(Answer::Voice);
    ASSERT_TRUE(start && start->is_speech());
    // Quiet keeps up to 20 earlier frames, so without the reset the ten quiet ones would come
    // along and make 11 frames.
    EXPECT_EQ(start->samples().size(), kVadFrameSamples) << "only the frame after the reset";
    // Frames 0 to 9 came before the reset, so the frame after it carries the number 10.
    EXPECT_EQ(start->samples().front(), 10.0f);
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
