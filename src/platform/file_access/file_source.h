#pragma once

// A file to read, named by its path and, once a check has opened it, held by that descriptor:
// every later read goes through the descriptor, so what is read is the file that was judged,
// whatever comes to stand at the path meanwhile.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix/unique_fd.h"

namespace wim_dax::file_access {

class FileSource {
public:
    // A file not opened yet, given as any path: reads open the path.
    FileSource(std::string path);
    FileSource(const char* path);
    FileSource(const std::filesystem::path& path);
    FileSource(std::string path, posix::UniqueFd opened);

    // As written: names, extensions and messages come from it.
    const std::string& path() const { return path_; }
    // The descriptor that was checked, -1 when none was.
    int fd() const { return opened_ ? opened_->get() : -1; }
    // What an open must name to reach the file: "/proc/self/fd/N" for a checked one (the kernel
    // opens the very file the descriptor holds), else the path.
    std::string read_path() const;
    // What a child program must open when it is given the descriptor as its standard input:
    // "/proc/self/fd/0" for a checked file, else the path.
    std::string child_read_path() const;

private:
    std::string path_;
    // Shared, so that a job still reading keeps it open after its caller has gone.
    std::shared_ptr<const posix::UniqueFd> opened_;
};

}  // namespace wim_dax::file_access
