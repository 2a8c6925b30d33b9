#pragma once

// Finding a program by name in the folders of PATH, as a shell would.

#include <filesystem>
#include <optional>
#include <string_view>

namespace wim_dax::process {

// The first regular file of that name in a folder of PATH; none when there is none.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

}  // namespace wim_dax::process
