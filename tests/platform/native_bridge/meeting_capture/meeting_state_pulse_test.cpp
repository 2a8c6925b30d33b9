// The capture's states on a private PulseAudio daemon, with the sound server's calls watched or
// held and the sleep notice delivered by the test.

#include "capture_test_kit.h"
#include "platform/native_bridge/meeting_capture/meeting_capture_handle.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

// Runs the real capture against a playing tone, with the backend and the sleep notices passed in
// so that a test can hold, fail or count the steps. The fixture keeps one reference to the
// backend, so a use count of 1 means that no capture holds it any more.
class MeetingCaptureBridgeStatePulse : public PulseToneTest {
protected:
    void TearDown() override {
        // Opened first: a content query still held after a failed test would keep the capture
        // alive, and the wait for the use count below would run out.
        backend_->content_gate.open();
        // Null when the test released the handle itself, which keeps it from being released twice.
        if (handle_) {
            meeting_capture_release_apple(handle_);
        }
        // The capture is gone once it lets go of the sound server.
        EXPECT_TRUE(eventually([&] { return backend_.use_count() == 1; }));
    }

    // Keeps the handle for TearDown as well as returning it. Any hold or error a test wants from
    // the first step on has to be set on the backend before this call.
    void* start() {
        handle_ = start_meeting_capture({.context = recorder_.context(),
                                         .process_id = tone_.pid(),
                                         .callback = Recorder::callback},
                                        {.backend = backend_, .sleep = sleep_});
        EXPECT_NE(handle_, nullptr);
        return handle_;
    }

    std::shared_ptr<WatchedBackend> backend_ = std::make_shared<WatchedBackend>();
    std::shared_ptr<ManualSleepNotices> sleep_ = std::make_shared<ManualSleepNotices>();
};

TEST_F(MeetingCaptureBridgeStatePulse, AStopBeforeTheContentIsReadEndsStoppedWithoutAStream) {
    backend_->hold_content = true;
    void* handle = start();
    // With no stream to wind down, the state goes to "stopped" at once and not through "stopping".
    meeting_capture_stop_apple(handle);
    const auto stopped = read_status(handle);
    EXPECT_EQ(stopped.state, "stopped");
    EXPECT_EQ(stopped.error, std::nullopt);

    backend_->content_gate.open();
    // That nothing happens can only be seen by waiting: the late query gets 200 ms in which it
    // could wrongly open a stream.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(read_status(handle).state, "stopped");
    EXPECT_EQ(backend_->streams(), 0);
    EXPECT_EQ(recorder_.call_count(), 0u);
}

TEST_F(MeetingCaptureBridgeStatePulse, AStopWhileTheStartIsPendingIsCarriedOutWhenItCompletes) {
    backend_->hold_start = true;
    void* handle = start();
    // Without this wait the stop could land before the stream's start was asked for, which is the
    // case of the test above.
    ASSERT_TRUE(eventually([&] { return backend_->start_held(); }));
    meeting_capture_stop_apple(handle);
    EXPECT_EQ(read_status(handle).state, "stopping");
    EXPECT_EQ(backend_->stops(), 0) << "the stream stops only once it has started";

    backend_->finish_start();
    const auto ended = final_status(handle);
    EXPECT_EQ(ended.state, "stopped");
    EXPECT_EQ(ended.error, std::nullopt);
    EXPECT_EQ(backend_->stops(), 1);
}

TEST_F(MeetingCaptureBridgeStatePulse, StopsWhileStoppingStopTheStreamOnce) {
    backend_->hold_stop = true;
    void* handle = start();
    ASSERT_TRUE(reaches(handle, "recording"));
    // Two stops in a row, then a third once "stopping" has been seen: whichever way they fall, the
    // backend gets a single call.
    meeting_capture_stop_apple(handle);
    meeting_capture_stop_apple(handle);
    EXPECT_EQ(read_status(handle).state, "stopping");
    meeting_capture_stop_apple(handle);
    EXPECT_EQ(read_status(handle).state, "stopping");
    EXPECT_EQ(backend_->stops(), 1);

    backend_->finish_stop();
    EXPECT_EQ(final_status(handle).state, "stopped");
    EXPECT_EQ(backend_->stops(), 1);
}

TEST_F(MeetingCaptureBridgeStatePulse, TheSleepNoticeOutlivesALaterStopError) {
    // Makes the stop that follows the sleep notice fail too, so two errors compete for the status.
    // The first one has to stay, since it tells the user why the recording ended.
    backend_->stop_error = "The stream could not be stopped.";
    void* handle = start();
    ASSERT_TRUE(reaches(handle, "recording"));
    // A notice sent before the capture watches for it would reach nobody, and the wait for an end
    // would fail for the wrong reason.
    ASSERT_TRUE(sleep_->watched());
    sleep_->notify();
    const auto ended = final_status(handle);
    EXPECT_EQ(ended.state, "failed");
    EXPECT_EQ(ended.error,
              "Recording stopped because the computer is going to sleep. Captured audio is "
              "recoverable.");
    EXPECT_FALSE(sleep_->watched()) << "the stop ends the watch";
}

TEST_F(MeetingCaptureBridgeStatePulse, AFinishedCaptureStaysAsItEnded) {
    void* handle = start();
    ASSERT_TRUE(reaches(handle, "recording"));
    meeting_capture_stop_apple(handle);
    ASSERT_EQ(final_status(handle).state, "stopped");
    // Stops after the end must neither reopen the state nor reach the backend, whose count stays
    // at the 1 of the first stop.
    for (int i = 0; i < 3; ++i) {
        meeting_capture_stop_apple(handle);
        const auto again = read_status(handle);
        EXPECT_EQ(again.state, "stopped");
        EXPECT_EQ(again.error, std::nullopt);
    }
    EXPECT_EQ(backend_->stops(), 1);
}

TEST_F(MeetingCaptureBridgeStatePulse, AReleaseWithStepsStillQueuedLetsTheCaptureGoAfterThem) {
    backend_->hold_content = true;
    void* handle = start();
    meeting_capture_stop_apple(handle);
    // The exchange leaves handle_ null, so TearDown does not release the handle again.
    meeting_capture_release_apple(std::exchange(handle_, nullptr));
    EXPECT_GT(backend_.use_count(), 1) << "the queued content query still holds the capture";
    backend_->content_gate.open();
    EXPECT_TRUE(eventually([&] { return backend_.use_count() == 1; }));
    EXPECT_EQ(backend_->streams(), 0);
}

TEST_F(MeetingCaptureBridgeStatePulse, AReleaseWhileRecordingStopsTheStream) {
    void* handle = start();
    ASSERT_TRUE(reaches(handle, "recording"));
    // More than ten callbacks show that audio is really flowing, so the silence checked at the end
    // means something.
    ASSERT_TRUE(eventually([&] { return recorder_.call_count() > 10; }));
    meeting_capture_release_apple(std::exchange(handle_, nullptr));
    ASSERT_TRUE(eventually([&] { return backend_.use_count() == 1; }));
    EXPECT_EQ(backend_->stops(), 1);
    // Counted only after the capture has let go of the backend; a callback after that would use a
    // recorder the caller may already have destroyed.
    const auto delivered = recorder_.call_count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder_.call_count(), delivered);
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
