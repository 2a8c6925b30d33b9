#pragma once

// A copy of the program in another folder, as an install or a portable folder holds it: the
// launcher `wim_dax` and the application `wim_dax-app` it hands over to, side by side.

#include <filesystem>

namespace wim_dax::test {

// Copies the launcher at `launcher` and the application beside it into `folder`; returns the
// copied launcher.
inline std::filesystem::path copy_program(const std::filesystem::path& launcher,
                                          const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(launcher, folder / launcher.filename());
    std::filesystem::copy_file(launcher.parent_path() / "wim_dax-app", folder / "wim_dax-app");
    return folder / launcher.filename();
}

}  // namespace wim_dax::test
