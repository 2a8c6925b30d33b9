#include "platform/file_access/scoped_file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_fd.h"

namespace wim_dax::file_access {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> unreadable(const fs::path& path, const std::error_code& error) {
    return std::unexpected("The file " + path.string() + " cannot be read: " + error.message() +
                           ".");
}

}  // namespace

std::expected<std::string, std::string> ScopedFileAccess::read_file(const fs::path& path) {
    const auto admitted = scope_.admit(path);
    if (!admitted) {
        return std::unexpected(admitted.error());
    }
    // The scope resolved every link; one put in the file's place since then is not followed.
    const posix::UniqueFd file(::open(admitted->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0) {
        return unreadable(path, std::error_code(errno, std::generic_category()));
    }
    if (!S_ISREG(facts.st_mode)) {
        return unreadable(path, std::make_error_code(std::errc::invalid_argument));
    }
    if (static_cast<std::uint64_t>(facts.st_size) > kMaxPageReadBytes) {
        return std::unexpected("The file " + path.string() + " is larger than " +
                               std::to_string(kMaxPageReadBytes >> 20) +
                               " MB, more than a page may read.");
    }
    std::string bytes(static_cast<std::size_t>(facts.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return unreadable(path, std::error_code(errno, std::generic_category()));
        }
        if (got == 0) {
            break;  // the file shrank meanwhile: what is there is read
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::expected<bool, std::string> ScopedFileAccess::exists(const fs::path& path) {
    const auto admitted = scope_.admit(path);
    if (!admitted) {
        return std::unexpected(admitted.error());
    }
    std::error_code error;
    return fs::exists(*admitted, error);
}

std::expected<FileFacts, std::string> ScopedFileAccess::stat(const fs::path& path) {
    const auto admitted = scope_.admit(path);
    if (!admitted) {
        return std::unexpected(admitted.error());
    }
    // The link itself was resolved by the scope; what the page asked about may be one.
    struct stat own {};
    struct stat target {};
    if (::lstat(path.c_str(), &own) != 0 || ::stat(admitted->c_str(), &target) != 0) {
        return unreadable(path, std::error_code(errno, std::generic_category()));
    }
    return FileFacts{
        .is_file = S_ISREG(target.st_mode),
        .is_directory = S_ISDIR(target.st_mode),
        .is_symlink = S_ISLNK(own.st_mode),
        .size = static_cast<std::uint64_t>(target.st_size),
        .modified_ms = static_cast<std::int64_t>(target.st_mtim.tv_sec) * 1000 +
                       target.st_mtim.tv_nsec / 1'000'000,
        .readonly = ::access(admitted->c_str(), W_OK) != 0,
    };
}

}  // namespace wim_dax::file_access
