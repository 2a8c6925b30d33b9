#pragma once

// Every file of one Hugging Face repository fetched into a staging folder beside the install
// folder, which it replaces once the last file is whole, with `tts-hf-download-progress` events.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "tts/install/install_context.h"

namespace wim_dax::tts::install {

struct TtsHfSnapshotRequest {
    std::string_view repo_id;
    std::filesystem::path install_dir;  // owned by the snapshot as a whole
    std::string_view label;
    models::CancelFlag cancel;
};

// The files directly in the install folder.
std::expected<void, std::string> download_tts_hf_snapshot(const InstallContext& context,
                                                          const TtsHfSnapshotRequest& request);
// The files in its subfolder named after the repository id's part behind the last "/".
std::expected<void, std::string> download_tts_hf_snapshot_subdir(
    const InstallContext& context, const TtsHfSnapshotRequest& request);

struct SnapshotProgress {
    std::string_view stage;
    std::optional<std::string> file;
    std::optional<std::size_t> file_index;
    std::optional<std::size_t> file_count;
    std::optional<std::uint64_t> downloaded_bytes;
    std::optional<std::uint64_t> total_bytes;
};

// `tts-hf-download-progress` with `error` null; nothing without an event sink.
void emit_tts_hf_snapshot_progress(const InstallContext& context, std::string_view repo_id,
                                   const SnapshotProgress& progress);

}  // namespace wim_dax::tts::install
