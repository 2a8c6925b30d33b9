/*
 * Replaces a file by filling a new temporary one in the same folder and renaming it over the name.
 * replace_file wraps its content in a fill function for replace_file_with, which creates the
 * temporary, fills it, sets its mode, flushes, closes and renames. Once the temporary exists, each
 * failure passes through one helper that unlinks it.
 */
#include "platform/posix/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include <fmt/format.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace wim_dax::posix {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 16;

// Read without changing it: umask() itself would set it, for every thread at once.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            // The value is octal text after a tab; stoul skips the tab, so "Umask:\t0022" gives
            // 022.
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

// A hidden name beside `path`, made new; another attempt when someone holds the name.
std::expected<std::pair<fs::path, UniqueFd>, int> create_temporary(const fs::path& path) {
    // Shared by all threads and raised on each attempt, so a retry gets a fresh name: for "a.txt"
    // in process 42 the first is ".a.txt.42-0.partial".
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path temporary =
            path.parent_path() / fmt::format(".{}.{}-{}.partial", path.filename().string(),
                                             ::getpid(), counter.fetch_add(1));
        UniqueFd fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) {
            return std::pair{temporary, std::move(fd)};
        }
        if (errno != EEXIST) {
            return std::unexpected(errno);
        }
    }
    return std::unexpected(EEXIST);
}

std::expected<void, std::string> system_failure(int error) {
    return std::unexpected(os_error_text(error));
}

}  // namespace

std::expected<void, std::string> replace_file_with(const fs::path& path, mode_t widest,
                                                   const FileFill& fill) {
    auto made = create_temporary(path);
    if (!made) {
        return system_failure(made.error());
    }
    auto& [temporary, fd] = *made;
    const auto fail = [&](std::expected<void, std::string> failure) {
        ::unlink(temporary.c_str());
        return failure;
    };
    if (auto filled = fill(fd.get()); !filled) {
        return fail(std::move(filled));
    }
    // fchmod does not apply the umask, so it is taken off here: 0666 under umask 022 becomes 0644.
    const mode_t mode = widest & 0777 & ~current_umask();
    // The order matters: the data is flushed before the rename, so that a crash does not leave the
    // name on unwritten content. The chain stops at the first failure, and errno is turned into
    // text before unlink can change it.
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail(system_failure(errno));
    }
    return {};
}

std::expected<void, std::string> replace_file(const fs::path& path, std::string_view content,
                                              mode_t widest) {
    return replace_file_with(path, widest, [content](int fd) -> std::expected<void, std::string> {
        if (!write_all(fd, content)) {
            return system_failure(errno);
        }
        return {};
    });
}

mode_t permission_bits_of(const fs::path& path, mode_t otherwise) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return otherwise;
    }
    return status.st_mode & 0777;
}

}  // namespace wim_dax::posix
