#pragma once

// A Whisper row from OpenAI's checkpoint on the model hub: the pinned files fetched and checked
// as every pinned download is (see pinned_hub_download.h), then the engine's model file made from
// them by the program itself. The checkpoint is kept below the model folder until the file is
// made, so that a conversion that failed is retried without fetching the weights again.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "models/download_progress.h"
#include "models/whisper_file_maker.h"
#include "models/whisper_hub_source.h"

namespace wim_dax::models {

struct WhisperHubRequest {
    const WhisperHubSource* source = nullptr;
    const WhisperFileMaker* maker = nullptr;  // none: the file cannot be made in this program
    std::filesystem::path models_dir;         // the checkpoint's folder goes below it
    std::filesystem::path output;             // the engine's model file
    std::optional<std::string> token;
    CancelFlag cancel_flag;
    ProgressCallback progress;  // domain "stt", the model id as artifact id
};

std::expected<void, std::string> download_whisper_from_hub(const WhisperHubRequest& request);

// Where the checkpoint of a repository's commit is kept while its file is made.
std::filesystem::path whisper_checkpoint_dir(const std::filesystem::path& models_dir,
                                             const PinnedHubSource& checkpoint);

}  // namespace wim_dax::models
