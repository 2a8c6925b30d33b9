/*
 * Follows the output's mute state and volume through a recording and back to what they were before
 * it. The order matters: a recording is started, then apply_mute_while_recording acts on it, and
 * whatever ends the recording or its stream owes the restore. Stop, cancel, closing the stream and
 * rebuilding it are each tried as that ending. The headless host keeps the mute state together
 * with the writes made to it, so the tests can tell an untouched output from one that was changed
 * and changed back.
 */
#include <gtest/gtest.h>

#include "settings/field/audio_ducking_enabled.h"
#include "settings/field/mute_while_recording.h"
#include "support/log_capture.h"
#include "test_audio_app.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

using namespace recording_test;

const platform::audio::DeviceId kMic{"mic"};

// A rule outranks the setting, and without one the setting decides: setting true with rule false
// leaves the sound on. The state before is put back if it could be read; if not, the output ends
// unmuted, as in the row that goes from muted to muted to unmuted.
TEST(OutputMute, MutesForTheRecordingAndPutsThePreviousStateBack) {
    const struct {
        const char* name;
        bool setting;
        std::optional<bool> rule;
        bool muted_before;
        bool readable;
        bool muted_during;
        bool muted_after;
    } cases[] = {
        {"a rule mutes this recording", false, true, false, true, true, false},
        {"a rule keeps the sound", true, false, false, true, false, false},
        {"already muted stays muted", true, std::nullopt, true, true, true, true},
        {"an unreadable state ends unmuted", true, std::nullopt, true, false, true, false},
        {"muting off", false, std::nullopt, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAudioApp test;
        test.change([&](auto& s) { settings::field::mute_while_recording(s) = c.setting; });
        test.host->set_mute_state(c.muted_before, c.readable);
        auto manager = test.manager();
        manager->set_mute_override(c.rule);
        ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
        manager->apply_mute_while_recording();
        manager->apply_mute_while_recording();  // a second call changes nothing
        EXPECT_EQ(test.host->muted(), c.muted_during);
        // Two calls, one write at most. A second pass that saved the state again would take the
        // mute itself for the previous state and put that back.
        EXPECT_LE(test.host->mute_writes().size(), 1u);
        manager->stop_recording("dictate");
        EXPECT_EQ(test.host->muted(), c.muted_after);

        // The count is taken after the stop has restored the output, so a release that restored
        // again would raise it.
        const auto writes = test.host->mute_writes().size();
        manager->release_recording_state();
        EXPECT_EQ(test.host->mute_writes().size(), writes) << "nothing left to restore";

        // The rule's override ends with its recording.
        test.host->set_mute_state(false);
        // No override is set this time, so the outcome follows the setting alone. In the first row
        // the rule muted the earlier recording, yet this one stays audible because the setting is
        // false.
        ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
        manager->apply_mute_while_recording();
        EXPECT_EQ(test.host->muted(), c.setting);
        manager->cancel_recording();
        EXPECT_FALSE(test.host->muted());
    }
}

// A manager whose settings mute the output while recording.
class OutputMuteTest : public testing::Test {
protected:
    OutputMuteTest() {
        test_.change([](auto& s) { settings::field::mute_while_recording(s) = true; });
        manager_ = test_.manager();
    }

    void start_muted_recording() {
        ASSERT_TRUE(manager_->try_start_recording("dictate").has_value());
        manager_->apply_mute_while_recording();
        ASSERT_TRUE(test_.host->muted());
    }

    TestAudioApp test_;
    std::shared_ptr<AudioRecordingManager> manager_;
};

// An apply that comes after the stop must write nothing, since no ending would follow to undo it.
TEST_F(OutputMuteTest, NothingIsMutedOnceTheRecordingHasEnded) {
    ASSERT_TRUE(manager_->try_start_recording("dictate").has_value());
    manager_->stop_recording("dictate");
    manager_->apply_mute_while_recording();
    EXPECT_TRUE(test_.host->mute_writes().empty());
}

// No stop_recording here: closing the stream has to pay back the mute by itself.
TEST_F(OutputMuteTest, ClosingTheStreamRestoresAnOwedMute) {
    start_muted_recording();
    manager_->stop_microphone_stream();
    EXPECT_FALSE(test_.host->muted());
}

TEST_F(OutputMuteTest, AStreamRebuiltDuringAMutedRecordingRestoresTheMuteFirst) {
    test::LogCapture logs;
    start_muted_recording();
    test_.host->fail_streams(kMic, "A backend-specific error has occurred: overrun");
    // Waiting for the event makes sure the failure has been noticed; otherwise the stream could
    // still count as healthy and the start below would leave it alone.
    ASSERT_TRUE(test_.events->wait_for("recording-error", 1, 3s));
    // The level preview opens the failed stream again while the recording still runs.
    ASSERT_TRUE(manager_->start_microphone_stream().has_value());
    // The restore comes with the rebuild, not with the stop. The later stop finds the output
    // unmuted and leaves it so.
    EXPECT_FALSE(test_.host->muted());
    EXPECT_EQ(test_.host->input_streams_built(kMic), 2u);
    EXPECT_EQ(logs.count(log::Level::Debug, "Mute restored to previous state"), 1u);
    manager_->stop_recording("dictate");
    EXPECT_FALSE(test_.host->muted());
}

TEST(RecordingDucking, HalvesTheOutputDuringARecordingEvenWithoutMuting) {
    TestAudioApp test;
    test.host->set_volume_device(3, {{0, 0.8f}});
    test.host->set_default_volume_device(3);
    test.change([](auto& s) {
        settings::field::audio_ducking_enabled(s) = true;
        settings::field::mute_while_recording(s) = true;
    });
    auto manager = test.manager();
    // The override switches muting off against the setting, so any change in the output comes from
    // ducking alone.
    manager->set_mute_override(false);
    ASSERT_TRUE(manager->try_start_recording("dictate").has_value());
    manager->apply_mute_while_recording();
    // Polled, as the change may land after the call returns. Exact comparison works because
    // halving a binary float loses nothing: 0.8f / 2 is 0.4f.
    EXPECT_TRUE(eventually([&] { return test.host->volume(3, 0) == 0.4f; }));
    EXPECT_FALSE(test.host->muted());
    manager->stop_recording("dictate");
    EXPECT_TRUE(eventually([&] { return test.host->volume(3, 0) == 0.8f; }));
}

}  // namespace
}  // namespace wim_dax::audio_toolkit::recording
