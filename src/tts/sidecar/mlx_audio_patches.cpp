/*
 * Tells from the files on disk whether the installed package carries the recognition patches. It
 * finds the environment's site-packages folder and looks for the marker strings that the parakeet
 * and server patches insert. The other patches are not looked at.
 */
#include "tts/sidecar/mlx_audio_patches.h"

#include <fstream>
#include <iterator>
#include <string>

#include "tts/sidecar/mlx_audio_venv.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file that could not be read contains nothing, so it counts as unpatched.
bool contains(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

}  // namespace

// Drops the reason for a failure, as callers here need only the folder or its absence.
std::optional<fs::path> mlx_audio_site_packages_dir(const fs::path& venv) {
    auto site = find_mlx_audio_site_packages(venv);
    return site ? std::optional(std::move(*site)) : std::nullopt;
}

bool mlx_audio_patches_applied() {
    const auto venv = mlx_audio_venv_dir();
    const auto site = venv ? mlx_audio_site_packages_dir(*venv) : std::nullopt;
    if (!site) {
        return false;
    }
    const auto utils = read_text(*site / "mlx_audio" / "stt" / "utils.py");
    const auto server = read_text(*site / "mlx_audio" / "server.py");
    const bool remapped =
        contains(utils, "\"parakeet\": \"parakeet\"") || contains(utils, "'parakeet': 'parakeet'");
    // These strings must stay the same as those the patch functions test for; changing one side
    // alone would make a patched package look unpatched.
    return remapped && contains(server, "_WIM_DAX_PCM_TRANSPORT_VERSION = 1") &&
           contains(server, "payload_obj, timing_ms = _wim_dax_run_stt_inline(");
}

}  // namespace wim_dax::tts::sidecar
