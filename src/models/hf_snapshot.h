#pragma once

// Downloads every file of one Hugging Face model repository into a staging folder, resuming
// what an earlier attempt left there, then puts the staging folder in place of the install
// folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"

namespace wim_dax::models {

struct HfSnapshotRequest {
    std::string domain;
    std::string artifact_id;
    std::string repo_id;
    std::filesystem::path staging_dir;
    std::filesystem::path install_dir;
    std::optional<std::string> token;
    CancelFlag cancel_flag;
    std::function<bool(std::string_view)> file_filter;
    ProgressCallback progress;
    bool requires_access = false;
    bool resume_staging = false;
};

struct HfSnapshotResult {
    std::filesystem::path install_dir;
    std::size_t file_count = 0;
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
};

std::expected<HfSnapshotResult, std::string> download_hugging_face_snapshot(
    HfSnapshotRequest request);

std::string encode_url_path_segment(std::string_view segment);
std::string encode_url_path(std::string_view path);

}  // namespace wim_dax::models
