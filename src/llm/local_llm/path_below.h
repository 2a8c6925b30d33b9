#pragma once

#include <filesystem>
#include <optional>

namespace wim_dax::llm::local_llm {

// The rest of `path` below `root`, compared by whole components; none when it does not lie
// under it.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root);

}  // namespace wim_dax::llm::local_llm
