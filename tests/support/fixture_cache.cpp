#include "support/fixture_cache.h"

#include <unistd.h>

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
