#include "tts/reader_audio/private_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace wim_dax::tts::reader_audio {

std::expected<void, std::string> write_private_file(const std::filesystem::path& path,
                                                    std::string_view bytes) {
    posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        return std::unexpected(posix::os_error_text(errno));
    }
    FileRemoval partial(path);
    if (!posix::write_all(fd.get(), bytes)) {
        return std::unexpected(posix::os_error_text(errno));
    }
    if (::close(fd.release()) != 0) {
        return std::unexpected(posix::os_error_text(errno));
    }
    partial.release();
    return {};
}

FileRemoval::~FileRemoval() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

}  // namespace wim_dax::tts::reader_audio
