/*
 * Reads a whole file or descriptor into a string under a byte limit, answering a refusal with a
 * kind and a reason otherwise. read_regular_file opens the path, judges the opened descriptor by
 * type and size, then hands it to read_bounded, which counts the bytes as they come. Both name the
 * limit through the same text helper.
 */
#include "platform/posix/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::posix {
namespace {

using Refusal = std::unexpected<ReadRefusal>;

Refusal refused(ReadRefusal::Kind kind, std::string reason) {
    return Refusal(ReadRefusal{.kind = kind, .reason = std::move(reason)});
}

Refusal too_large(std::uint64_t max_bytes) {
    return refused(ReadRefusal::Kind::TooLarge,
                   fmt::format("it is larger than {}", byte_bound_text(max_bytes)));
}

}  // namespace

// The largest unit that divides the bound evenly is used, so the text is never rounded: 1572864
// gives "1536 KiB" and 1536 gives "1536 bytes".
std::string byte_bound_text(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) {
        return fmt::format("{} MiB", bytes / (kKiB * kKiB));
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return fmt::format("{} KiB", bytes / kKiB);
    }
    return fmt::format("{} bytes", bytes);
}

std::expected<std::string, ReadRefusal> read_bounded(int fd, std::uint64_t max_bytes) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return refused(ReadRefusal::Kind::Unreadable, system_error_text(errno));
        }
        if (got == 0) {
            return bytes;
        }
        // Checked before appending, so the result never outgrows the bound; exactly max_bytes
        // still passes.
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
            return too_large(max_bytes);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<std::string, ReadRefusal> read_regular_file(const std::filesystem::path& path,
                                                          std::uint64_t max_bytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat could
    // tell what it is.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        const int error = errno;
        return refused(error == ENOENT ? ReadRefusal::Kind::Missing : ReadRefusal::Kind::Unreadable,
                       system_error_text(error));
    }
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) {
        return refused(ReadRefusal::Kind::Unreadable, system_error_text(errno));
    }
    if (S_ISDIR(facts.st_mode)) {
        return refused(ReadRefusal::Kind::NotAFile, "it is a folder, not a file");
    }
    if (!S_ISREG(facts.st_mode)) {
        return refused(ReadRefusal::Kind::NotAFile, "it is not a regular file");
    }
    // Refuses early by the stated size; read_bounded still counts, since the file may grow after
    // this.
    if (static_cast<std::uint64_t>(facts.st_size) > max_bytes) {
        return too_large(max_bytes);
    }
    // A regular file's reads ignore O_NONBLOCK.
    return read_bounded(file.get(), max_bytes);
}

}  // namespace wim_dax::posix
