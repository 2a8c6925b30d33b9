#pragma once

// A fixed list of files of one Hugging Face repository, laid out under local names: fetched into
// a fresh staging folder and put in place of the install folder only once every file arrived.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secrets/secret_store.h"

namespace wim_dax::tts::install {

struct HfFileEntry {
    std::string remote_path;  // inside the repository, "/" between folders
    std::string local_path;   // below the install folder
    // Files that are programs carry the digest they must have.
    std::optional<std::string> sha256;
};

// Blocks; no progress events and no cancelling.
std::expected<void, std::string> install_tts_hf_files(secrets::SecretStore* secrets,
                                                      std::string_view repo_id,
                                                      const std::vector<HfFileEntry>& files,
                                                      const std::filesystem::path& install_dir,
                                                      std::string_view label);

}  // namespace wim_dax::tts::install
