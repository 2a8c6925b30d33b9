#pragma once

// What the mlx-audio server is asked to load for a model: its ready local folder, else its
// Hugging Face repository.

#include <filesystem>
#include <optional>
#include <string_view>

namespace wim_dax::stt::servers {

// A quick check: the folder holds "config.json" (or every file of a FireRedASR model) and some
// safetensors weights.
bool is_mlx_model_dir_ready(std::string_view model_id, const std::filesystem::path& folder);

// The repository of the model's sidecar record, else of the further MLX models.
std::optional<std::string_view> mlx_stt_repo_for_model(std::string_view model_id);

}  // namespace wim_dax::stt::servers
