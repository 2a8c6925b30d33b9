/*
 * Writes and reads whole files through POSIX calls and reports failures as text. A write goes to a
 * randomly named file in the target's folder, is flushed, and then takes the target's name by a
 * rename. A read checks type and size first, then opens, fills a buffer of that size and checks
 * the encoding. The error texts come from errno, so each is built before another call can change
 * it.
 */
#include "meeting_capture/meeting_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/random/random.h"
#include "platform/text/utf8.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::filesystem::path temporary_name(const std::filesystem::path& folder) {
    std::string name = ".tmp";
    // Each byte picks one of 62 characters by remainder, so 65 gives index 3, "D"; six of them
    // follow ".tmp".
    for (const unsigned char byte : random::random_bytes(6)) {
        name += kNameAlphabet[byte % kNameAlphabet.size()];
    }
    return folder / name;
}

std::string at_path(const std::filesystem::path& path) {
    return fmt::format("{} at path \"{}\"", last_error_text(), path.string());
}

}  // namespace

std::string last_error_text() {
    return posix::system_error_text(errno);
}

std::expected<void, std::string> flush_to_device(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return std::unexpected(last_error_text());
        }
    }
    return {};
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes) {
    // An empty path or a bare root such as "/" names no file to replace. A plain "a.json" passes,
    // and its folder becomes "." below.
    if (path.empty() || !path.has_relative_path()) {
        return std::unexpected(std::string("Missing parent directory"));
    }
    const auto folder =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::filesystem::path temporary;
    posix::UniqueFd file;
    // O_EXCL makes open fail with EEXIST when the name is taken, and only then is another name
    // drawn; any other error ends the loop.
    do {
        temporary = temporary_name(folder);
        file.reset(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    } while (!file && errno == EEXIST);
    if (!file) {
        return std::unexpected(at_path(temporary));
    }
    // Callers build the text before this runs, since unlink may overwrite errno.
    const auto fail = [&](std::string text) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(text));
    };
    if (!posix::write_all(file.get(), bytes)) {
        return fail(at_path(temporary));
    }
    // Flushed before the rename, so that a crash cannot leave the final name on data that never
    // reached the device.
    if (auto flushed = flush_to_device(file.get()); !flushed) {
        return fail(flushed.error());
    }
    // rename replaces the target in one step only within one file system, which is why the
    // temporary file is a sibling.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("failed to persist temporary file: " + last_error_text());
    }
    return {};
}

std::expected<std::string, std::string> read_meeting_document(const std::filesystem::path& path,
                                                              std::uint64_t limit) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::unexpected(last_error_text());
    }
    // A size equal to the limit is accepted. lstat describes a link as a link, so one fails the
    // regular file test.
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > limit) {
        return std::unexpected(
            std::string("Meeting document is not a regular file or exceeds its safety limit."));
    }
    // No following of a link put in place after the check; the read stops at the limit too.
    posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return std::unexpected(last_error_text());
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // read may give fewer bytes than asked for, so the loop goes on from `done` until the buffer
    // is full or the file ends.
    while (done < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(last_error_text());
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A file that shrank since the check leaves zero bytes at the tail; they are cut here, as the
    // UTF-8 test would accept them.
    text.resize(done);
    if (!text::is_valid_utf8(text)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return text;
}

}  // namespace wim_dax::meeting_capture
