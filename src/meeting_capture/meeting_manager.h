#pragma once

// One meeting activity at a time: one recording until its audio is saved, or one operation
// (transcription, summary or deletion), and none before start-up recovery has finished.
// Whoever needs both locks takes `active_mutex` before `operations_mutex`.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/shell/app.h"

namespace wim_dax::meeting_capture {

struct ActiveMeeting {
    std::string id;
    std::atomic<std::uint64_t> dropped_buffers{0};
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> finished{false};  // the audio is saved, or the start failed; never cleared
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class MeetingCaptureManager;

// The running operation's place in the manager, given back when the guard goes, on every path.
class MeetingOperationGuard {
public:
    MeetingOperationGuard(std::shared_ptr<MeetingCaptureManager> manager, std::string meeting_id,
                          CancelFlag cancel);
    ~MeetingOperationGuard();
    MeetingOperationGuard(MeetingOperationGuard&&) noexcept = default;
    MeetingOperationGuard& operator=(MeetingOperationGuard&&) = delete;
    MeetingOperationGuard(const MeetingOperationGuard&) = delete;
    MeetingOperationGuard& operator=(const MeetingOperationGuard&) = delete;

    const std::string& meeting_id() const { return meeting_id_; }
    bool cancelled() const { return cancel_->load(); }

private:
    std::shared_ptr<MeetingCaptureManager> manager_;
    std::string meeting_id_;
    CancelFlag cancel_;
};

class MeetingCaptureManager : public std::enable_shared_from_this<MeetingCaptureManager> {
public:
    // Set until start-up recovery has finished its scan.
    std::atomic<bool> recovering{true};

    std::mutex active_mutex;
    std::shared_ptr<ActiveMeeting> active;  // the recording started last

    std::mutex operations_mutex;
    std::map<std::string, CancelFlag, std::less<>> operations;  // at most one entry

    // The manager must be owned by a shared pointer.
    std::expected<MeetingOperationGuard, std::string> begin_meeting_operation(std::string_view id);

    // True while a recording has not finished saving.
    bool is_recording();
    // Asks an unfinished recording to stop; false when there is none.
    bool request_stop();
    // `stop_meeting`: only the recording of `id`.
    std::expected<void, std::string> stop_meeting(std::string_view id);
    // `cancel_meeting_analysis`: sets the flag of the operation on `id`.
    std::expected<void, std::string> cancel_operation(std::string_view id);
};

// The registered manager's answers; false when none is registered.
bool request_meeting_stop(const shell::App& app);
bool is_meeting_recording(const shell::App& app);

}  // namespace wim_dax::meeting_capture
