/*
 * Admits meeting operations and passes on stop and cancel requests. begin_meeting_operation
 * refuses while recovery, a recording or another operation is under way; otherwise it enters a
 * cancel flag in the map and returns a guard sharing that flag, whose destructor removes the
 * entry. Stopping and cancelling only set atomic flags, so the work itself ends later, when its
 * own code reads them. The recording state is read under `active_mutex`, the map under
 * `operations_mutex`.
 */
#include "meeting_capture/meeting_manager.h"

namespace wim_dax::meeting_capture {
namespace {

// A finished recording may stay in `active`, so a non-null pointer alone does not mean that one is
// running.
bool unfinished(const std::shared_ptr<ActiveMeeting>& meeting) {
    return meeting && !meeting->finished.load(std::memory_order_acquire);
}

}  // namespace

MeetingOperationGuard::MeetingOperationGuard(std::shared_ptr<MeetingCaptureManager> manager,
                                             std::string meeting_id, CancelFlag cancel)
    : manager_(std::move(manager)),
      meeting_id_(std::move(meeting_id)),
      cancel_(std::move(cancel)) {}

MeetingOperationGuard::~MeetingOperationGuard() {
    // Also keeps begin_meeting_operation from deadlocking: its temporary guard, emptied by the
    // move into the result, is destroyed while that function still holds `operations_mutex`.
    if (!manager_) {
        return;  // moved from
    }
    std::lock_guard lock(manager_->operations_mutex);
    // Compares the flag pointer as well as the identifier, so a guard removes only the entry made
    // for it and not a later one for the same meeting.
    if (const auto it = manager_->operations.find(meeting_id_);
        it != manager_->operations.end() && it->second == cancel_) {
        manager_->operations.erase(it);
    }
}

std::expected<MeetingOperationGuard, std::string> MeetingCaptureManager::begin_meeting_operation(
    std::string_view id) {
    if (recovering.load(std::memory_order_acquire)) {
        return std::unexpected(
            std::string("Meeting recovery is still running. Try again shortly."));
    }
    // is_recording takes and releases `active_mutex` by itself, before the lock below, so the two
    // are not held together here.
    if (is_recording()) {
        return std::unexpected(
            std::string("Stop the active meeting and wait for audio to finish saving first."));
    }
    std::lock_guard lock(operations_mutex);
    if (!operations.empty()) {
        return std::unexpected(
            std::string("A meeting operation is already running. Wait for it or cancel analysis "
                        "before starting another."));
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Copies the flag pointer into the map, then the guard gets the original: both refer to one
    // atomic, which is how cancel_operation reaches the running work.
    operations.emplace(std::string(id), cancel);
    return MeetingOperationGuard(shared_from_this(), std::string(id), std::move(cancel));
}

bool MeetingCaptureManager::is_recording() {
    std::lock_guard lock(active_mutex);
    return unfinished(active);
}

bool MeetingCaptureManager::request_stop() {
    std::lock_guard lock(active_mutex);
    if (!unfinished(active)) {
        return false;
    }
    // Repeated requests also give true until `finished` is set.
    active->stop_requested.store(true, std::memory_order_release);
    return true;
}

std::expected<void, std::string> MeetingCaptureManager::stop_meeting(std::string_view id) {
    std::lock_guard lock(active_mutex);
    // The order matters: unfinished() rules out a null `active` before its id is read. An already
    // finished recording gets the same error as a wrong identifier.
    if (!unfinished(active) || active->id != id) {
        return std::unexpected(std::string("That meeting is not recording."));
    }
    active->stop_requested.store(true, std::memory_order_release);
    return {};
}

std::expected<void, std::string> MeetingCaptureManager::cancel_operation(std::string_view id) {
    std::lock_guard lock(operations_mutex);
    const auto it = operations.find(id);
    if (it == operations.end()) {
        return std::unexpected(std::string("This meeting has no analysis running."));
    }
    // The entry stays in the map, so no new operation can begin until the cancelled one drops its
    // guard.
    it->second->store(true, std::memory_order_seq_cst);
    return {};
}

bool request_meeting_stop(const shell::App& app) {
    const auto manager = app.try_state<MeetingCaptureManager>();
    return manager && manager->request_stop();
}

bool is_meeting_recording(const shell::App& app) {
    const auto manager = app.try_state<MeetingCaptureManager>();
    return manager && manager->is_recording();
}

}  // namespace wim_dax::meeting_capture
