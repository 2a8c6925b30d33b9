#pragma once

#include <filesystem>

#include "support/build_paths.h"

namespace wim_dax::test {

// A resource folder like the build tree's, without the built-in recogniser's speech asset: links
// to every entry of the repository's resources/ but models/speech. The including target defines
// WIM_DAX_SOURCE_DIR.
inline std::filesystem::path resources_without_the_asset(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const fs::path repository = fs::path(WIM_DAX_SOURCE_DIR) / "resources";
    fs::create_directories(root / "resources" / "models");
    for (const auto& entry : fs::directory_iterator(repository)) {
        if (entry.path().filename() != "models") {
            fs::create_symlink(entry.path(), root / "resources" / entry.path().filename());
        }
    }
    for (const auto& entry : fs::directory_iterator(repository / "models")) {
        if (entry.path().filename() != "speech") {
            fs::create_symlink(entry.path(),
                               root / "resources" / "models" / entry.path().filename());
        }
    }
    return root;
}

}  // namespace wim_dax::test
