#pragma once

// Where the mlx-audio environment lies and whether its package carries the patches the
// recognition routes need.

#include <filesystem>
#include <optional>

namespace wim_dax::tts::sidecar {

// The first `lib/<entry>/site-packages` of the environment.
std::optional<std::filesystem::path> mlx_audio_site_packages_dir(const std::filesystem::path& venv);

// Both patched files carry their markers; read afresh each time, false on any failure.
bool mlx_audio_patches_applied();

}  // namespace wim_dax::tts::sidecar
