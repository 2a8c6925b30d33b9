#pragma once

// Keeps two downloads from writing the same partial file or staging folder at once: the second
// waits until the first has ended.

#include <filesystem>
#include <string>

namespace wim_dax::models {

class PathLock {
public:
    // Blocks while another holder has the same path.
    explicit PathLock(const std::filesystem::path& path);
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

private:
    std::string key_;
};

}  // namespace wim_dax::models
