#pragma once

// Downloading and installing a speech pack or model by its id: the offline voice packs, the Qwen3
// native pack, the MLX models, the local speech runtime's models, the LFM2.5 Audio set and the
// VibeVoice files, each from the first of its sources that delivers.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "tts/install/install_context.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts::install {

// Blocks on the caller's thread. "Download cancelled." whenever `cancel` is raised first.
std::expected<void, std::string> install_tts_pack(const InstallContext& context,
                                                  std::string_view id,
                                                  const models::CancelFlag& cancel);

// A copy of the runtime model shipped in the resources (its archive, else a folder named by its
// id), here or on the model drive.
std::optional<std::filesystem::path> find_packaged_runtime_model_source(
    const SidecarTtsModel& model);

}  // namespace wim_dax::tts::install
