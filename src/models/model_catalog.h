#pragma once

// The 42 built-in recognition models.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_info.h"

namespace wim_dax::models {

// Expected SHA-256 digests of the rows served from the archive base, by model id.
using ArchiveDigests = std::map<std::string, std::string, std::less<>>;

// The digests the program was built with (empty unless its build knows the archive base).
ArchiveDigests builtin_archive_digests();

struct CatalogOptions {
    bool apple_speech_available = false;
    ArchiveDigests digests;
    std::uint64_t total_memory_bytes = 0;
};

// The rows in their insertion order; download addresses are read from the environment now.
// Recommended are what runs here: the system recogniser while it is available (nothing to
// download) and the Whisper size that the memory fits.
std::vector<ModelInfo> builtin_models(const CatalogOptions& options);

// "small" from 4 GiB of memory, else "base".
std::string_view recommended_whisper_model(std::uint64_t total_memory_bytes);

// This computer's memory, read once.
std::uint64_t system_memory_bytes();

// The variable that names a mirror for a built-in row whose files this build cannot address
// by itself; none for the other rows.
std::optional<std::string_view> download_mirror_variable(std::string_view model_id);

// Language lists shared by several rows.
const std::vector<std::string>& whisper_languages();
const std::vector<std::string>& european_languages();

}  // namespace wim_dax::models
