/*
 * Deletes a meeting by renaming its folder, so no recording is erased here. The checks run from
 * cheap to costly: confirmation, the manager's leave for an operation, the folder's path, then the
 * move. Windows are told only once the move has succeeded.
 */
#include "commands/meetings/meeting_deletion.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/storage/storage_paths.h"
#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_files.h"
#include "meeting_capture/meeting_session_store.h"

namespace wim_dax::commands::meetings {
namespace {

namespace mc = meeting_capture;

std::expected<void, std::string> move_to_deleted(const std::filesystem::path& dir,
                                                 std::string_view id) {
    auto root = mc::meetings_root_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    // Kept under the meetings root because rename cannot cross file systems.
    const auto deleted = *root / "deleted";
    if (auto made = core::ensure_dir(deleted); !made) {
        return std::unexpected(made.error());
    }
    const auto destination = deleted / std::string(id);
    struct stat status {};
    // An existing copy under the same id stops the deletion, since rename would silently replace
    // an empty folder there.
    if (::stat(destination.c_str(), &status) == 0) {
        return std::unexpected(
            std::string("A recoverable deleted copy already exists; nothing was removed."));
    }
    if (::rename(dir.c_str(), destination.c_str()) != 0) {
        return std::unexpected(mc::last_error_text());
    }
    return {};
}

}  // namespace

std::expected<void, std::string> delete_meeting(mc::MeetingCaptureManager& manager,
                                                platform::EventSink& events, std::string_view id,
                                                bool confirmed) {
    if (!confirmed) {
        return std::unexpected(std::string("Confirm deletion before removing meeting recordings."));
    }
    // The guard lives until the function returns, so the move and the event both happen inside the
    // operation.
    auto guard = manager.begin_meeting_operation(id);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    auto dir = mc::resolve_meeting_dir(id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    if (auto moved = move_to_deleted(*dir, id); !moved) {
        return moved;
    }
    (void)events.emit(mc::kMeetingUpdatedEvent, {{"id", std::string(id)}, {"state", "deleted"}});
    return {};
}

}  // namespace wim_dax::commands::meetings
