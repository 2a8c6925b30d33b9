#pragma once

// Fetches the files of a pinned hub source one by one into a staging folder, resuming what an
// earlier attempt left there, checks each against its SHA-256, then puts the staging folder in
// place of the model folder. A file whose bytes differ from its digest discards the staging
// folder, so no half model is ever left.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "models/download_progress.h"
#include "models/pinned_hub_source.h"

namespace wim_dax::models {

struct PinnedHubRequest {
    const PinnedHubSource* source = nullptr;
    std::filesystem::path staging_dir;
    std::filesystem::path install_dir;
    std::optional<std::string> token;
    CancelFlag cancel_flag;
    ProgressCallback progress;  // domain "stt", the model id as artifact id
};

std::expected<void, std::string> download_pinned_hub_files(const PinnedHubRequest& request);

// "Revision {} of {} was not found on Hugging Face." when the hub does not know the commit.
std::string missing_revision_error(const PinnedHubSource& source);

}  // namespace wim_dax::models
