#pragma once

// Which paths lie on a removable drive: below one of the volume roots, "/media" or "/mnt".

#include <filesystem>
#include <vector>

namespace wim_dax::llm::local_llm {

// WIM_DAX_VOLUME_ROOTS (folders separated by ":") when set, else /media/<user>,
// /run/media/<user> and /mnt.
std::vector<std::filesystem::path> external_volume_roots();

bool is_on_external_volume(const std::filesystem::path& path);

}  // namespace wim_dax::llm::local_llm
