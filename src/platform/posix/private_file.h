#pragma once

// Files and folders for this user alone, made new so that nothing another user prepared under
// the name is used: files 0600, folders 0700, whatever the umask. A failure leaves nothing
// behind and answers the system's description.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace wim_dax::posix {

namespace private_file_detail {

// Ends a file begun by `fill` on `fd`: closed and kept, or removed with the first error.
template <typename Fill>
std::expected<void, std::string> finish_new_file(const std::filesystem::path& path, UniqueFd fd,
                                                 Fill fill) {
    bool written = fill(fd.get());
    written = written && ::close(fd.release()) == 0;
    if (written) {
        return {};
    }
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected(os_error_text(error));
}

inline std::expected<UniqueFd, std::string> create_new_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        return std::unexpected(os_error_text(errno));
    }
    return fd;
}

}  // namespace private_file_detail

// Creates `path`, which must not exist, and writes `bytes` into it.
inline std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path,
                                                               std::string_view bytes) {
    auto fd = private_file_detail::create_new_file(path);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    return private_file_detail::finish_new_file(path, std::move(*fd),
                                                [bytes](int out) { return write_all(out, bytes); });
}

// Creates `to`, which must not exist, with the bytes of `from`.
inline std::expected<void, std::string> copy_to_new_private_file(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
        return std::unexpected(os_error_text(errno));
    }
    auto fd = private_file_detail::create_new_file(to);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    return private_file_detail::finish_new_file(to, std::move(*fd), [&in](int out) {
        std::array<char, 65536> buffer;
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return n == 0;
            }
            if (!write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
                return false;
            }
        }
    });
}

// Creates the folder `path`, which must not exist (its parent must).
inline std::expected<void, std::string> make_new_private_dir(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

}  // namespace wim_dax::posix
