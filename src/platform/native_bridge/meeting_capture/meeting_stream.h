#pragma once

// One meeting capture. Its state changes only on its "meeting-control" strand and every
// callback runs on its "meeting-samples" strand; each queued step holds a reference, so the
// object lives until the last of them has run.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/native_bridge/meeting_capture/capture_backend.h"
#include "platform/native_bridge/meeting_capture/meeting_capture.h"
#include "platform/threads/strand.h"

namespace wim_dax::platform::native_bridge {

struct MeetingStartRequest {
    std::uint64_t context = 0;
    std::int32_t process_id = 0;  // 0 or less: all system sound but this program's
    std::string microphone_id;    // empty: the default source
    bool include_microphone = false;
    MeetingSampleCallback callback = nullptr;
};

class MeetingStream : public std::enable_shared_from_this<MeetingStream> {
public:
    // Queues the start; null when the strands cannot be made.
    static std::shared_ptr<MeetingStream> start(MeetingStartRequest request,
                                                MeetingCaptureSeams seams);
    ~MeetingStream();
    MeetingStream(const MeetingStream&) = delete;
    MeetingStream& operator=(const MeetingStream&) = delete;

    // The status text in a `malloc` copy; null when it cannot be made.
    char* status();
    void stop();

private:
    class Events;
    // The frames a track has delivered, for its timestamps.
    struct TrackClock {
        std::int64_t first_us = 0;
        std::int64_t frames = 0;
    };

    MeetingStream(MeetingStartRequest request, MeetingCaptureSeams seams);

    using Step = std::move_only_function<void(MeetingStream&)>;
    // The reference moves into the queued step, so that the last one never ends on a thread of
    // the sound server or the sleep watch, which the capture's end must wait for.
    static void post_control(std::shared_ptr<MeetingStream> self, Step step);
    static void post_samples(std::shared_ptr<MeetingStream> self, Step step);
    void on_control(Step step) { post_control(shared_from_this(), std::move(step)); }
    void on_samples(Step step) { post_samples(shared_from_this(), std::move(step)); }
    // Runs `then` on control once every buffer queued before it has been delivered.
    static void after_samples_drain(std::shared_ptr<MeetingStream> self, Step then);

    void load_content();
    void configure_and_start_stream(std::expected<CaptureContent, std::string> content);
    std::optional<std::vector<CaptureTrackPlan>> plan_tracks(const CaptureContent& content);
    void watch_sleep();
    void on_capture_started(std::optional<std::string> error);
    void request_stop();
    void on_capture_stopped(std::optional<std::string> error);
    void fail_and_stop(std::string message);
    void record_failure(std::string message);
    void finish();
    char* status_snapshot();
    void check_source_application();
    void deliver_audio_buffer(const CapturedBuffer& buffer);

    MeetingStartRequest request_;
    MeetingCaptureSeams seams_;
    std::unique_ptr<threads::Strand> control_;
    std::unique_ptr<threads::Strand> samples_;

    // Control only.
    std::optional<CaptureContent> content_;
    std::unique_ptr<CaptureStream> stream_;
    std::string state_ = "starting";
    std::optional<std::string> failure_;
    bool cancelled_ = false;
    bool start_pending_ = false;
    bool stop_pending_ = false;
    std::unique_ptr<SleepWatch> sleep_watch_;

    // Written on control before the stream starts; read on samples afterwards.
    std::chrono::steady_clock::time_point origin_;
    // Samples only.
    std::map<std::int32_t, TrackClock> clocks_;
};

}  // namespace wim_dax::platform::native_bridge
