#include "support/fixture_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "support/build_paths.h"

namespace wim_dax::test {
namespace {

// FNV-1a: stable across runs and builds, unlike std::hash.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Held while one test program makes a fixture, so that the others wait for it instead of
// making their own copy at the same time: four programs fetching a 2.5 GB checkpoint at once
// fill a small disk.
class MakerLock {
public:
    explicit MakerLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~MakerLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    MakerLock(const MakerLock&) = delete;
    MakerLock& operator=(const MakerLock&) = delete;

private:
    int fd_;
};

}  // namespace

std::filesystem::path resource_path(std::string_view relative) {
    return std::filesystem::path(WIM_DAX_SOURCE_DIR) / "resources" / relative;
}

std::filesystem::path source_path(std::string_view relative) {
    return std::filesystem::path(WIM_DAX_SOURCE_DIR) / relative;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path cached_fixture(
    std::string_view kind, std::string_view key, std::string_view extension,
    const std::function<void(const std::filesystem::path&)>& make) {
    const auto folder = std::filesystem::path(WIM_DAX_FIXTURE_CACHE_DIR) / kind;
    const auto path = folder / fmt::format("{:016x}{}", fnv1a(key), extension);
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::filesystem::create_directories(folder);
    const MakerLock lock(folder / fmt::format("{}.lock", path.filename().string()));
    if (std::filesystem::exists(path)) {
        return path;
    }
    const auto partial = folder / fmt::format("{}.{}.partial", path.filename().string(), getpid());
    try {
        make(partial);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(partial, ignored);
        throw;
    }
    std::error_code renamed;
    std::filesystem::rename(partial, path, renamed);
    if (renamed) {
        // A folder made at the same time by another test program is already in place.
        std::error_code ignored;
        std::filesystem::remove_all(partial, ignored);
        if (!std::filesystem::exists(path))
            throw std::filesystem::filesystem_error("cannot place the fixture", partial, path,
                                                    renamed);
    }
    return path;
}

}  // namespace wim_dax::test
