// All system audio on a private PulseAudio daemon: paplay's 440 Hz tone stands for another
// program, and a second paplay whose stream claims this test's process id stands for the
// program's own speech, which the system track must leave out.

#include <signal.h>
#include <unistd.h>

#include "capture_test_kit.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

constexpr int kOther = 440;
constexpr int kOurs = 1000;
constexpr int kLater = 700;
// A loaded machine starts and stops the players and the daemon's streams slowly; the waits end
// as soon as what they wait for holds.
constexpr auto kFollowed = 60s;

class MeetingSystemTrackLeavesOurOwn : public PulseToneTest {
protected:
    void TearDown() override {
        if (handle_) {
            meeting_capture_stop_apple(handle_);
            final_status(handle_);
            meeting_capture_release_apple(handle_);
        }
    }

    void start_all_system_audio() {
        handle_ = meeting_capture_start_apple(recorder_.context(), 0, "", 0, Recorder::callback);
        ASSERT_NE(handle_, nullptr);
        ASSERT_TRUE(reaches(handle_, "recording", kFollowed));
    }

    // The second of the system track that follows the frames heard so far.
    std::vector<float> next_second() {
        const auto from = recorder_.frames(TRACK_SYSTEM_AUDIO);
        EXPECT_TRUE(eventually([&] { return recorder_.frames(TRACK_SYSTEM_AUDIO) >= from + 16000; },
                               kFollowed));
        auto samples = recorder_.samples(TRACK_SYSTEM_AUDIO);
        if (samples.size() < from + 16000) {
            return {};
        }
        return {samples.begin() + static_cast<std::ptrdiff_t>(from),
                samples.begin() + static_cast<std::ptrdiff_t>(from + 16000)};
    }
};

double power(int frequency, const std::vector<float>& second) {
    return goertzel(second, frequency);
}

// A half-scale sine over one second has a power near 1.6e7 at its frequency.
constexpr double kHeard = 1e6;
constexpr double kAbsent = 1e3;

TEST_F(MeetingSystemTrackLeavesOurOwn, OtherProgramsAreRecordedAndOursIsNot) {
    PlayingTone ours(::getpid(), test::tone_file(kOurs));
    ASSERT_TRUE(ours.wait_until_playing(2));
    start_all_system_audio();
    ASSERT_TRUE(
        eventually([&] { return recorder_.frames(TRACK_SYSTEM_AUDIO) >= 8000; }, kFollowed));

    const auto second = next_second();
    ASSERT_EQ(second.size(), 16000u);
    EXPECT_GT(power(kOther, second), kHeard);
    EXPECT_LT(power(kOurs, second), kAbsent) << "our own sound reached the system track";
    EXPECT_NEAR(peak(second), 0.5, 0.05) << "the other program's tone, at its own level";
}

TEST_F(MeetingSystemTrackLeavesOurOwn, ProgramsThatStartOrEndWhileRecordingAreFollowed) {
    start_all_system_audio();
    PlayingTone ours(::getpid(), test::tone_file(kOurs));
    PlayingTone later(std::nullopt, test::tone_file(kLater));
    ASSERT_TRUE(eventually([] { return sink_input_count() == 3; }, kFollowed));
    ASSERT_TRUE(eventually([&] { return power(kLater, next_second()) > kHeard; }, kFollowed))
        << "a program that started later is heard";

    const auto both = next_second();
    EXPECT_GT(power(kOther, both), kHeard);
    EXPECT_GT(power(kLater, both), kHeard);
    EXPECT_LT(power(kOurs, both), kAbsent);
    EXPECT_GT(peak(both), 0.75) << "the two tones are summed";

    later.process().send_signal(SIGKILL);
    ASSERT_TRUE(eventually([] { return sink_input_count() == 2; }, kFollowed));
    ASSERT_TRUE(eventually([&] { return power(kLater, next_second()) < kAbsent; }, kFollowed));
    const auto after = next_second();
    EXPECT_GT(power(kOther, after), kHeard);
    EXPECT_LT(power(kOurs, after), kAbsent);
    EXPECT_EQ(read_status(handle_).state, "recording") << "a program ending ends no capture";
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
