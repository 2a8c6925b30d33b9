#include "file_transcription/whole_file_write.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace wim_dax::file_transcription {

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::string_view content) {
    posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        return std::unexpected(posix::os_error_text(errno));
    }
    if (!posix::write_all(fd.get(), content)) {
        return std::unexpected(posix::os_error_text(errno));
    }
    return {};
}

}  // namespace wim_dax::file_transcription
