#pragma once

// Exact-text patches of the installed mlx_audio package, applied after every installation and
// on every reuse of its environment. Each is idempotent: a second pass finds its marker or no
// search text, and leaves the file byte for byte as it was.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::tts::sidecar {

// Patches the seven target files below `site_packages` in order; a missing file is skipped.
// The first read or write failure ends the pass (files patched before it stay patched).
std::expected<void, std::string> patch_mlx_audio_package(
    const std::filesystem::path& site_packages);

}  // namespace wim_dax::tts::sidecar
