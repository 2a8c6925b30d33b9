#pragma once

// Copying a file or a folder tree into place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::file_access {

struct TreeCopy {
    bool skip_hidden = false;  // names beginning with "." stay behind
    // Links inside the tree stay behind, so that a cycle or a foreign tree is never followed;
    // otherwise a link is copied as the file it points at.
    bool skip_links = false;
};

// Copies `source`, a file or a folder tree entry by entry, to `destination`, creating it and its
// parents and replacing the files there. The first error ends the copy, names the path, and
// leaves what was copied. The bytes copied.
std::expected<std::uint64_t, std::string> copy_tree(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination,
                                                    TreeCopy options = {});

}  // namespace wim_dax::file_access
