#pragma once

// Fetching a speech model repository from the Hugging Face Hub into the synthesis store, with
// progress events and cancellation by domain "tts" and the repository id.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "models/model_services.h"

namespace wim_dax::models {

inline constexpr std::string_view kTtsDownloadDomain = "tts";

struct TtsHfDownloadProgress {
    std::string repo_id;
    std::string stage;
    std::optional<std::string> file;
    std::optional<std::size_t> file_index;
    std::optional<std::size_t> file_count;
    std::optional<std::uint64_t> downloaded_bytes;
    std::optional<std::uint64_t> total_bytes;
    std::optional<std::string> error;
};

// `tts-hf-download-progress` with the eight keys in their order, absent values as null.
void emit_tts_hf_download_progress(platform::EventSink& events,
                                   const TtsHfDownloadProgress& record);

// The whole download; the install folder, or the error text. Needs `events` of the services.
std::expected<std::filesystem::path, std::string> download_tts_hf_repo(
    const ModelServices& services, const std::string& repo_id);

// `download_tts_hf_model`: checks the id, starts the download in the background and answers at
// once; the outcome reaches the pages as events.
std::expected<void, std::string> download_tts_hf_model(const ModelServices& services,
                                                       const std::string& repo_id);

// The answer of the local HTTP interface's speech download route; no path for a pack.
struct TtsDownloadApiResponse {
    std::string status;
    std::optional<std::string> path;
};
nlohmann::ordered_json tts_download_status_json(const TtsDownloadApiResponse& response);

}  // namespace wim_dax::models
