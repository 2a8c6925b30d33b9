#pragma once

// The sentences that say why a recognition model cannot be downloaded: the download refuses
// with them, and the model list shows the same words before anyone clicks.

#include <optional>
#include <string>

#include "models/model_info.h"

namespace wim_dax::models {

// The model cannot run here, needs no download, or has no source this build can fetch and
// verify; none when a download can start.
std::optional<std::string> download_refusal(const ModelInfo& model, bool system_speech);

// The last of these alone: a row of files to fetch that offers no source; none otherwise.
std::optional<std::string> missing_source_reason(const ModelInfo& model);

}  // namespace wim_dax::models
