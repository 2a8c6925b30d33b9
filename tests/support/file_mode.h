#pragma once

// File modes as a test sees them on disk, and a umask that would leave files readable by
// others, so that a test shows which modes a component sets itself.

#include <sys/stat.h>

#include <filesystem>

namespace wim_dax::test {

// The permission bits of `path` (links not followed); 0 when it cannot be looked at.
inline unsigned file_mode(const std::filesystem::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// The usual umask 022 until dropped.
class OpenUmask {
public:
    OpenUmask() : previous_(::umask(022)) {}
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;
    ~OpenUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

}  // namespace wim_dax::test
