#pragma once

// Paths of the build tree and the source tree that tests name. The build writes them relative
// to the build tree (see wim_dax_build_paths), so no compile command holds an absolute path and
// the compiler cache serves clones in other folders; they are made absolute here at run time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::test {

// The build tree of the running program: the nearest folder above it with a CMakeCache.txt.
// The program ends with a message when there is none.
const std::filesystem::path& build_root();

// The same, none for a program run from outside a build tree (a copy elsewhere).
const std::optional<std::filesystem::path>& build_root_if_any();

// `relative` (to the build tree) as an absolute path.
std::string build_path(std::string_view relative);

}  // namespace wim_dax::test
