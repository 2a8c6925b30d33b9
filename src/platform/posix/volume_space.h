#pragma once

// Free space of a volume, as an unprivileged program may use it.

#include <sys/statvfs.h>

#include <cstdint>

namespace wim_dax::posix {

// Bytes free for the volume holding `path`; -1 when that cannot be told.
inline std::int64_t available_space(const char* path) {
    struct statvfs volume {};
    if (::statvfs(path, &volume) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

}  // namespace wim_dax::posix
