/*
 * Reads whole files and tests paths with plain POSIX calls; a failed open or read comes back as
 * the system's text for `errno`.
 */
#include "story_studio/story_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::story_studio {

std::expected<std::string, std::string> read_story_file(const std::filesystem::path& path) {
    posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(posix::os_error_text(errno));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        // A read may bring less than a full buffer, so only a return of 0 means the end: 150000
        // bytes may arrive as 65536, 65536 and 18928. An empty file gives an empty string, not a
        // failure.
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal arriving before any data is no failure; the read is tried again.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(posix::os_error_text(errno));
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool story_path_exists(const std::filesystem::path& path) {
    struct stat facts {};
    // False stands for any failed `stat`, so a dangling link or a parent directory that may not be
    // searched looks the same as a missing name.
    return ::stat(path.c_str(), &facts) == 0;
}

}  // namespace wim_dax::story_studio
