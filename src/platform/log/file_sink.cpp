#include "platform/log/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/core.h>

#include "platform/log/file_log_level.h"
#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"

namespace wim_dax::log {
namespace {

// The log tells what was dictated and where: for this user alone, also when the file was
// made by an older release.
posix::UniqueFd open_for_append(const std::filesystem::path& path, int extra_flags = 0) {
    posix::UniqueFd file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | extra_flags, 0600));
    if (file) {
        (void)::fchmod(file.get(), 0600);
    }
    return file;
}

}  // namespace

std::expected<std::shared_ptr<FileSink>, std::string> FileSink::open(std::filesystem::path path,
                                                                     std::uint64_t max_bytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_size) > max_bytes) {
        ::unlink(path.c_str());
    }
    posix::UniqueFd fd = open_for_append(path);
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        return std::unexpected(fmt::format("The log file {} cannot be opened: {}.", path.string(),
                                           posix::system_error_text(errno)));
    }
    return std::shared_ptr<FileSink>(new FileSink(std::move(path), max_bytes, std::move(fd),
                                                  static_cast<std::uint64_t>(status.st_size)));
}

FileSink::FileSink(std::filesystem::path path, std::uint64_t max_bytes, posix::UniqueFd fd,
                   std::uint64_t size)
    : path_(std::move(path)), max_bytes_(max_bytes), fd_(std::move(fd)), size_(size) {}

bool FileSink::enabled(Level level, std::string_view /*target*/) const {
    return file_log_allows(level);
}

void FileSink::write(const Record& record) {
    if (!file_log_allows(record.level)) {
        return;
    }
    const std::string line = format_line(record) + "\n";
    if (size_ + line.size() > max_bytes_ && !begin_again()) {
        return;
    }
    if (posix::write_all(fd_.get(), line)) {
        size_ += line.size();
    }
}

bool FileSink::begin_again() {
    fd_.reset();
    ::unlink(path_.c_str());
    fd_ = open_for_append(path_, O_TRUNC);
    size_ = 0;
    return static_cast<bool>(fd_);
}

}  // namespace wim_dax::log
