/*
 * Maps a regular file for reading and unmaps it when the owning object ends; a move hands over
 * that duty. The mapping stays valid after its descriptor is closed, so none is kept.
 */
#include "platform/posix/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::posix {

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        return std::unexpected(system_error_text(errno));
    }
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    if (!S_ISREG(facts.st_mode)) {
        return std::unexpected(std::string("it is not a regular file"));
    }
    const auto size = static_cast<std::size_t>(facts.st_size);
    // mmap refuses a length of zero, so an empty file becomes a null pointer with size 0, which
    // the destructor skips.
    if (size == 0) {
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (data == MAP_FAILED) {
        return std::unexpected(system_error_text(errno));
    }
    return MappedFile(data, size);
}

// The source is left null, so the region is not unmapped twice.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
}

}  // namespace wim_dax::posix
