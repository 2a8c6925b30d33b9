#pragma once

// The Stable Audio 3 runtime: how far it is ready, putting the verified runtime archive in
// place, and the installer run that fetches the weights of one sound mode.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "models/download_progress.h"
#include "story_studio/creative_audio/creative_audio_services.h"
#include "story_studio/story_sound_mode.h"

namespace wim_dax::story_studio::creative_audio {

inline constexpr std::string_view kStableAudio3RuntimeRepo =
    "Tavrolin/wim-dax-creative-audio-runtime";
inline constexpr std::string_view kStableAudio3RuntimeArchive =
    "stable-audio-3-mlx-linux-x64.tar.gz";
inline constexpr std::string_view kStableAudio3RuntimeChecksum =
    "stable-audio-3-mlx-linux-x64.tar.gz.sha256";

struct StableAudio3Status {
    bool installed = false;
    bool sfx_ready = false;
    bool ambience_ready = false;
    bool music_ready = false;
    std::string runtime_path;
    std::string message;
};

nlohmann::ordered_json to_json(const StableAudio3Status& status);

// WIM_DAX_SA3_RUNTIME_SHA256 from the environment, else the build's; empty when neither.
std::string stable_audio3_runtime_sha256();

// `.venv/bin/python`, `scripts/sa3_mlx.py` and `install.sh` are there.
bool stable_audio3_runtime_complete(const std::filesystem::path& runtime_dir);

std::expected<StableAudio3Status, std::string> stable_audio3_status();

// Installs the runtime archive unless the runtime is complete; events carry `model_id`.
std::expected<void, std::string> ensure_stable_audio3_runtime(const CreativeAudioServices& services,
                                                              const std::string& model_id,
                                                              const models::CancelFlag& cancel);

// Runs `install.sh -y --download <mode>`; a raised flag kills it with "Download cancelled.".
std::expected<void, std::string> run_stable_audio3_installer(const CreativeAudioServices& services,
                                                             StorySoundMode mode,
                                                             const models::CancelFlag& cancel);

// The runtime, then the mode's weights; cannot be cancelled.
std::expected<StableAudio3Status, std::string> prepare_stable_audio3(
    const CreativeAudioServices& services, StorySoundMode mode);

}  // namespace wim_dax::story_studio::creative_audio
