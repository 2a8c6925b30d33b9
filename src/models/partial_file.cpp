/*
 * Writes a download to disk and keeps what a later resume needs to know about it. copy_body pulls
 * pieces from the answer, checks them against cancellation, the speed floor and the size limit,
 * and passes them to PartialFile, which owns the descriptor. The validator of the answer is stored
 * as an extended attribute of the file itself, so it goes when the file is removed. The remaining
 * helpers judge sizes before and after a resume.
 */
#include "models/partial_file.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <limits>

#include <fmt/core.h>

#include "models/disk_room.h"
#include "platform/posix/system_error.h"

namespace wim_dax::models {

std::string last_system_error() {
    return posix::os_error_text(errno);
}

std::expected<PartialFile, std::string> PartialFile::open(const std::filesystem::path& path,
                                                          bool append) {
    // Appending puts each write at the current end of the file, which a resume needs; otherwise
    // bytes of an earlier attempt are cut off at once.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return std::unexpected(last_system_error());
    }
    return PartialFile(fd);
}

PartialFile::PartialFile(PartialFile&& other) noexcept : fd_(other.fd_) {
    // The source gives up the descriptor, or both destructors would close it.
    other.fd_ = -1;
}

PartialFile::~PartialFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<void, FileWriteError> PartialFile::write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd_, data.data(), data.size());
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return std::unexpected(FileWriteError{last_system_error(), is_out_of_room(errno)});
        }
        // Without this exit a write that takes nothing would repeat forever.
        if (written == 0) {
            return std::unexpected(FileWriteError{"failed to write whole buffer"});
        }
        // A write may take only part: after 600 of 1000 bytes the loop goes on with the other 400.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {

constexpr const char* kSourceAttribute = "user.wim_dax.source";

}  // namespace

void PartialFile::remember_source(const http::Response& response) {
    std::optional<std::string> validator = response.header("ETag");
    // If-Range compares strong validators only.
    if (!validator || validator->starts_with("W/")) {
        validator = response.header("Last-Modified");
    }
    // With no usable validator the old attribute is removed, so that one from an earlier answer is
    // not taken for the source of the new bytes.
    if (validator && !validator->empty()) {
        ::fsetxattr(fd_, kSourceAttribute, validator->data(), validator->size(), 0);
    } else {
        ::fremovexattr(fd_, kSourceAttribute);
    }
}

std::optional<std::string> partial_source(const std::filesystem::path& path) {
    // A value longer than the buffer makes getxattr fail, which reads as no validator, like a
    // missing or empty one.
    std::array<char, 512> buffer{};
    const ssize_t length = ::getxattr(path.c_str(), kSourceAttribute, buffer.data(), buffer.size());
    if (length <= 0) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool refusal_means_complete(const http::Response& refused, std::uint64_t size,
                            std::optional<std::uint64_t> expected_size) {
    // A known size that disagrees settles it, whatever the server says.
    if (expected_size && *expected_size != size) {
        return false;
    }
    const auto range = refused.header("Content-Range");
    constexpr std::string_view kUnsatisfied = "bytes */";
    if (range && range->starts_with(kUnsatisfied)) {
        std::uint64_t length = 0;
        const char* first = range->data() + kUnsatisfied.size();
        const char* last = range->data() + range->size();
        const auto parsed = std::from_chars(first, last, length);
        return parsed.ec == std::errc() && parsed.ptr == last && length == size;
    }
    // An empty optional equals no number, so an unknown size never counts as complete.
    return expected_size == size;
}

std::expected<void, std::string> PartialFile::close() {
    const int fd = fd_;
    // Forgotten before closing, so that neither a second close nor the destructor touches a number
    // the system may have given to another file.
    fd_ = -1;
    // An interrupted close is neither reported nor repeated, since Linux has released the
    // descriptor by then.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
        return std::unexpected(last_system_error());
    }
    return {};
}

void PartialFile::discard(const std::filesystem::path& path) {
    (void)close();
    // A failed removal is not reported; a file already gone is no error either.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::expected<void, std::string> create_parent(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    if (parent.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create {}: {}", parent.string(), error.message()));
    }
    return {};
}

std::expected<std::optional<std::uint64_t>, std::string> inspect_file_size(
    const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A missing path passes this check and, being no regular file, gives none below; other
    // failures, such as denied access, are errors.
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(
            fmt::format("Failed to inspect {}: {}", path.string(), error.message()));
    }
    if (!std::filesystem::is_regular_file(status)) {
        return std::optional<std::uint64_t>();
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to inspect {}: {}", path.string(), error.message()));
    }
    return std::optional<std::uint64_t>(size);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Compares before adding, because a + b could wrap round to a small number.
    return a > max - b ? max : a + b;
}

std::optional<std::uint64_t> body_limit(std::optional<std::uint64_t> whole, std::uint64_t offset,
                                        const http::Response& response) {
    if (whole) {
        // With 1000 bytes in all and 400 on disk, 600 may follow. An offset at or past the end
        // gives 0 instead of wrapping.
        return *whole > offset ? *whole - offset : 0;
    }
    return response.content_length();
}

std::string too_long_sentence(std::string_view name, std::uint64_t promised) {
    return fmt::format("The server sent more than the {} bytes of {}; the download was stopped.",
                       promised, name);
}

BodyCopyResult copy_body(http::Response& response, PartialFile& file, std::uint64_t& downloaded,
                         const BodyCopy& options) {
    using Outcome = BodyCopyResult::Outcome;
    auto last_report = std::chrono::steady_clock::now();
    FloorWatch floor(options.floor, last_report);
    // Counts this body alone, for the limit; `downloaded` may start at the bytes already on disk.
    std::uint64_t received = 0;
    while (true) {
        auto chunk = response.next_chunk();
        // Checked right after the wait for a piece, so a cancellation wins over an error or an end
        // that arrives with it.
        if (is_cancelled(options.cancel) ||
            (!chunk && chunk.error().kind == http::ErrorKind::Cancelled)) {
            return {Outcome::Cancelled, {}};
        }
        if (!chunk) {
            return {Outcome::StreamFailed, chunk.error().message};
        }
        // A chunk result without a value marks the end of the body.
        if (!*chunk) {
            return {Outcome::Complete, {}};
        }
        if (!floor.note((*chunk)->size(), std::chrono::steady_clock::now())) {
            return {Outcome::StreamFailed, floor.sentence()};
        }
        received = saturating_add(received, (*chunk)->size());
        // Checked before writing: with a limit of 600 and 500 received, a piece of 200 makes 700
        // and none of it reaches the file.
        if (options.limit && received > *options.limit) {
            return {Outcome::TooLong, {}};
        }
        if (auto written = file.write(**chunk); !written) {
            return {written.error().out_of_room ? Outcome::OutOfRoom : Outcome::WriteFailed,
                    written.error().message};
        }
        // Counted only once the whole piece has been written.
        downloaded = saturating_add(downloaded, (*chunk)->size());
        const auto now = std::chrono::steady_clock::now();
        // Reports are made only after a written piece, so the last bytes may end the loop without
        // one.
        if (now - last_report >= options.report_interval) {
            last_report = now;
            if (options.report) {
                options.report(downloaded);
            }
        }
    }
}

}  // namespace wim_dax::models
