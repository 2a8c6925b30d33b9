/*
 * Writes bytes into a memfd and returns its descriptor, ready to read.
 */
#include "platform/posix/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"

namespace wim_dax::posix {

std::expected<UniqueFd, std::string> memory_file(const char* name, std::string_view bytes) {
    UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
    if (!fd) {
        return std::unexpected(os_error_text(errno));
    }
    // Writing leaves the offset at the end; without the rewind a reader of this descriptor would
    // find nothing.
    if (!write_all(fd.get(), bytes) || ::lseek(fd.get(), 0, SEEK_SET) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return fd;
}

}  // namespace wim_dax::posix
