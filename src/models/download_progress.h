#pragma once

// The progress record every download reports, its event, the cancel flag and the process-wide
// registry of running downloads that can be cancelled by domain and artifact id.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"

namespace wim_dax::models {

struct ArtifactDownloadProgress {
    std::string domain;
    std::string artifact_id;
    std::string phase;
    std::optional<std::string> file;
    std::optional<std::size_t> file_index;
    std::optional<std::size_t> file_count;
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
    double percentage = 0.0;
    std::optional<std::string> error;

    bool operator==(const ArtifactDownloadProgress&) const = default;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using ProgressCallback = std::function<void(ArtifactDownloadProgress)>;

CancelFlag make_cancel_flag();
bool is_cancelled(const CancelFlag& flag);

inline constexpr std::string_view kDownloadCancelled = "Download cancelled.";

ArtifactDownloadProgress make_download_progress(
    std::string_view domain, std::string_view artifact_id, std::string_view phase,
    std::optional<std::string> file, std::optional<std::size_t> file_index,
    std::optional<std::size_t> file_count, std::uint64_t downloaded_bytes,
    std::uint64_t total_bytes, std::optional<std::string> error = std::nullopt);

// The ten keys in their order.
nlohmann::ordered_json serialize_artifact_download_progress(const ArtifactDownloadProgress& record);

void emit_artifact_download_progress(platform::EventSink& events, ArtifactDownloadProgress record);

void call_progress_callback(const ProgressCallback& callback, ArtifactDownloadProgress record);

CancelFlag register_artifact_download(std::string_view domain, std::string_view artifact_id);
// As register_artifact_download, but none while the key is registered already.
std::optional<CancelFlag> try_register_artifact_download(std::string_view domain,
                                                         std::string_view artifact_id);
void unregister_artifact_download(std::string_view domain, std::string_view artifact_id);
std::expected<void, std::string> cancel_artifact_download_by_key(std::string_view domain,
                                                                 std::string_view artifact_id);

// "Download cancelled." when the flag is raised.
std::expected<void, std::string> download_cancelled_error(const CancelFlag& flag);

// The value, or JSON null when absent.
template <typename T>
nlohmann::ordered_json json_or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Emits an event whose payload keeps its key order in the record's own form.
void emit_ordered(platform::EventSink& events, std::string_view name,
                  const nlohmann::ordered_json& payload);

}  // namespace wim_dax::models
