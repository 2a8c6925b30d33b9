#pragma once

// The 42 built-in recognition models.

#include <map>
#include <string>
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
};

// The rows in their insertion order; download addresses are read from the environment now.
std::vector<ModelInfo> builtin_models(const CatalogOptions& options);

// Language lists shared by several rows.
const std::vector<std::string>& whisper_languages();
const std::vector<std::string>& european_languages();

}  // namespace wim_dax::models
