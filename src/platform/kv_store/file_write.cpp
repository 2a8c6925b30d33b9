/*
 * Replaces a file's content so that readers see the old or the new content whole, and keeps
 * timestamped copies beside a file. write_file_atomically() writes a temporary file next to the
 * target, flushes and closes it, then renames it over the target and flushes the folder; that
 * order must hold. A failed step returns the system's error text together with the path.
 */
#include "platform/kv_store/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <fmt/core.h>

namespace wim_dax::kv_store {
namespace {

std::string system_error() {
    return std::strerror(errno);
}

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        // write() may take less than asked: of 10 bytes it may take 4, and the next round offers
        // the other 6.
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_error());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
    static std::atomic<unsigned> counter{0};
    // The temporary is in the target's folder because rename() works only within one file system.
    // Process id and counter keep names apart between processes and between calls.
    const auto temporary =
        std::filesystem::path(fmt::format("{}.tmp-{}-{}", path.string(), ::getpid(), counter++));
    const auto fail = [&](const std::string& why) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(fmt::format("Failed to write '{}': {}", path.string(), why));
    };
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        return fail(system_error());
    }
    if (auto written = write_all(file.get(), content); !written) {
        return fail(written.error());
    }
    // The data must be on disk before the new name points at it, or a crash could leave the name
    // on an empty or partial file.
    if (::fsync(file.get()) != 0) {
        return fail(system_error());
    }
    // Closed by hand because close() can still report a write error, which the destructor would
    // lose; release() leaves -1 so that the destructor does not close it again.
    if (::close(file.release()) != 0) {
        return fail(system_error());
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail(system_error());
    }
    // The rename lasts through a power cut only once the folder is flushed too. File systems
    // that cannot flush a folder say EINVAL; they have nothing to flush.
    Descriptor folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The temporary is already renamed, so there is nothing to unlink; the new content is in place
    // even when this reports an error.
    if (folder.get() < 0 || (::fsync(folder.get()) != 0 && errno != EINVAL)) {
        return std::unexpected(
            fmt::format("Failed to write '{}': {}", path.string(), system_error()));
    }
    return {};
}

std::expected<std::filesystem::path, std::string> keep_timestamped_copy(
    const std::filesystem::path& path, std::string_view label) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    auto copy = std::filesystem::path(fmt::format("{}.{}-{}", path.string(), label, stamp));
    // The stamp counts whole seconds, so a second copy with the same label in the same second gets
    // "-2", the third "-3".
    for (int n = 2; std::filesystem::exists(copy); ++n) {
        copy = std::filesystem::path(fmt::format("{}.{}-{}-{}", path.string(), label, stamp, n));
    }
    std::error_code error;
    // Without an overwrite option copy_file() fails if the name was taken in the meantime.
    std::filesystem::copy_file(path, copy, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to copy '{}' to '{}': {}", path.string(),
                                           copy.string(), error.message()));
    }
    return copy;
}

}  // namespace wim_dax::kv_store
