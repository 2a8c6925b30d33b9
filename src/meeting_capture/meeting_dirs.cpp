/*
 * Turns a meeting identifier into its folder path. The text is checked first, then the root is
 * found or created, and last the entry on disk is looked at, so a malformed identifier never
 * reaches the file system.
 */
#include "meeting_capture/meeting_dirs.h"

#include <sys/stat.h>

#include "core/storage/storage_paths.h"
#include "meeting_capture/meeting_files.h"

namespace wim_dax::meeting_capture {

std::expected<std::filesystem::path, std::string> meetings_root_dir() {
    auto data = core::platform_data_dir();
    if (!data) {
        return std::unexpected(data.error());
    }
    auto root = *data / "meetings";
    if (auto made = core::ensure_dir(root); !made) {
        return std::unexpected(made.error());
    }
    return root;
}

bool is_meeting_id(std::string_view id) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        // Hyphens at 8, 13, 18 and 23 leave groups of 8, 4, 4, 4 and 12 hex digits.
        const bool fits = (i == 8 || i == 13 || i == 18 || i == 23)
                              ? c == '-'
                              : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!fits) {
            return false;
        }
    }
    return true;
}

std::expected<std::filesystem::path, std::string> resolve_meeting_dir(std::string_view id) {
    // Must precede the join below: hex digits and hyphens can hold no slash or dot, so the path
    // stays a direct child of the root.
    if (!is_meeting_id(id)) {
        return std::unexpected(std::string("Invalid meeting identifier."));
    }
    auto root = meetings_root_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    auto dir = *root / std::string(id);
    struct stat status {};
    // lstat reports on the entry itself; stat would follow a link and hide it from the test below.
    if (::lstat(dir.c_str(), &status) != 0) {
        return std::unexpected(last_error_text());
    }
    if (S_ISLNK(status.st_mode)) {
        return std::unexpected(std::string("Meeting directories cannot be symbolic links."));
    }
    return dir;
}

}  // namespace wim_dax::meeting_capture
