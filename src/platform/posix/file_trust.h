#pragma once

// Whether a file is one that only this program's user or the system administrator can change:
// what must hold before the program runs the file, or hands it something private.

#include <sys/stat.h>
#include <unistd.h>

namespace wim_dax::posix {

inline bool owned_by_user_or_root(const struct stat& status) {
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

inline bool writable_by_group_or_others(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace wim_dax::posix
