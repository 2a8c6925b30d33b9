#include "support/build_paths.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace wim_dax::test {
namespace {

std::filesystem::path find_build_root() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    for (auto folder = program.parent_path(); !error && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt"))
            return folder;
    }
    std::fprintf(stderr,
                 "The build tree of %s was not found: no folder above it has a "
                 "CMakeCache.txt.\n",
                 program.c_str());
    std::abort();
}

}  // namespace

const std::filesystem::path& build_root() {
    static const std::filesystem::path root = find_build_root();
    return root;
}

std::string build_path(std::string_view relative) {
    return (build_root() / relative).lexically_normal().string();
}

}  // namespace wim_dax::test
