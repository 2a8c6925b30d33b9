#pragma once

// The README's sway lines for dictation (its first block of them), as a user copies them into
// the compositor's configuration. The including target defines WIM_DAX_SOURCE_DIR.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wim_dax::test {

inline std::vector<std::string> readme_sway_bindings() {
    std::ifstream readme(std::filesystem::path(WIM_DAX_SOURCE_DIR) / "README.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 8, "bindsym ") == 0)
            lines.push_back(line.substr(start));
        else if (!lines.empty())
            break;
    }
    return lines;
}

}  // namespace wim_dax::test
