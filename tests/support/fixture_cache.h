#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace wim_dax::test {

// The repository's resource folder, where the set-up puts model files.
std::filesystem::path resource_path(std::string_view relative);

// `relative` in the source tree, as an absolute path.
std::filesystem::path source_path(std::string_view relative);

// The whole of a file, empty when it cannot be read: a fixture's key holds the text of the
// script or list it is made from, so that it is made again once that changes.
std::string file_text(const std::filesystem::path& path);

// The file that stands for `key` in the build folder's fixture cache. The first caller makes it
// with `make`, which writes the path it is given; that file is renamed into place only when
// `make` returns, so test programs running in parallel never see half a fixture; while one
// makes it, the others wait for it. `make` may write a folder instead of a file.
std::filesystem::path cached_fixture(std::string_view kind, std::string_view key,
                                     std::string_view extension,
                                     const std::function<void(const std::filesystem::path&)>& make);

}  // namespace wim_dax::test
