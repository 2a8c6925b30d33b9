#pragma once

// A row from its maker's checkpoint on the model hub: the room for the checkpoint and the made
// file checked first, the pinned files fetched and checked as every pinned download is (see
// pinned_hub_download.h), then the engine's model file made from them by the program itself. The
// checkpoint is kept below the model folder until the file is made, so that a conversion that
// failed is retried without fetching the weights again.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "models/download_progress.h"
#include "models/hub_checkpoint_source.h"
#include "models/model_file_maker.h"

namespace wim_dax::models {

struct HubCheckpointRequest {
    const HubCheckpointSource* source = nullptr;
    const ModelFileMaker* maker = nullptr;  // none: the file cannot be made in this program
    std::string_view name;                  // the row's, for the sentence on free space
    std::filesystem::path models_dir;       // the checkpoint's folder goes below it
    // The engine's model file, or for a folder row the folder, which appears only once whole.
    std::filesystem::path output;
    bool folder = false;
    std::optional<std::string> token;
    CancelFlag cancel_flag;
    ProgressCallback progress;  // domain "stt", the model id as artifact id
};

std::expected<void, std::string> download_checkpoint_from_hub(const HubCheckpointRequest& request);

// What the making takes on the drive below `models_dir`: the checkpoint's files, less what an
// earlier attempt fetched or kept of them, and the made file, whose f16 weights are half the
// checkpoint's f32 ones, with a twentieth more for its vocabulary and the small tensors kept in
// f32.
std::uint64_t room_to_make(const PinnedHubSource& checkpoint,
                           const std::filesystem::path& models_dir);

// Where the checkpoint of a repository's commit is kept while its file is made.
std::filesystem::path hub_checkpoint_dir(const std::filesystem::path& models_dir,
                                         const PinnedHubSource& checkpoint);

}  // namespace wim_dax::models
