#pragma once

// The shared single-file downloader: resume from the partial file, progress, cancel, size and
// digest checks, then the move into place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "models/download_progress.h"
#include "platform/http/http_client.h"

namespace wim_dax::models {

struct ArtifactDownloadRequest {
    std::string domain;
    std::string artifact_id;
    std::string url;
    std::filesystem::path partial_path;
    std::filesystem::path destination;
    std::optional<std::uint64_t> expected_size;
    std::optional<std::string> expected_sha256;
    std::optional<std::string> token;
    CancelFlag cancel_flag;
    ProgressCallback progress;
};

struct ArtifactDownloadResult {
    std::filesystem::path path;
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
};

std::expected<ArtifactDownloadResult, std::string> download_artifact(
    ArtifactDownloadRequest request);

// `if_range` goes with a range only.
std::expected<http::Response, std::string> send_artifact_request(
    const http::Client& client, const std::string& url, std::optional<std::uint64_t> start_offset,
    const ArtifactDownloadRequest& request, std::optional<std::string> if_range = std::nullopt);

}  // namespace wim_dax::models
