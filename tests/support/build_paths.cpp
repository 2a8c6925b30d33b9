/*
 * Finds the build tree by walking up from the running executable, keeps the answer for the life of
 * the process and resolves relative paths against it.
 */
#include "support/build_paths.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace wim_dax::test {
namespace {

std::filesystem::path program() {
    std::error_code error;
    // With the error code overload a failed read gives an empty path instead of an exception; the
    // search then has no folder to visit and finds nothing.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::optional<std::filesystem::path> find_build_root() {
    // For /w/build/tests/unit this visits /w/build/tests, /w/build and /w, and stops at "/", which
    // has no relative part.
    for (auto folder = program().parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt"))
            return folder;
    }
    return std::nullopt;
}

}  // namespace

const std::optional<std::filesystem::path>& build_root_if_any() {
    // Searched on the first call only; initialising a local static is thread-safe.
    static const std::optional<std::filesystem::path> root = find_build_root();
    return root;
}

const std::filesystem::path& build_root() {
    if (!build_root_if_any()) {
        std::fprintf(stderr,
                     "The build tree of %s was not found: no folder above it has a "
                     "CMakeCache.txt.\n",
                     program().c_str());
        std::abort();
    }
    return *build_root_if_any();
}

std::string build_path(std::string_view relative) {
    // Normalising works on the text alone: with the root /w/build, "../src/a" becomes /w/src/a
    // without a look at the disk.
    return (build_root() / relative).lexically_normal().string();
}

}  // namespace wim_dax::test
