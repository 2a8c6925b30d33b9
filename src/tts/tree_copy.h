#pragma once

// Copying a folder tree into place for the speech store and the runtime installer.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::tts {

// Creates `destination` and copies the tree into it, entry by entry; links are followed for
// files. The first error ends the copy and what was copied stays.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination);

}  // namespace wim_dax::tts
