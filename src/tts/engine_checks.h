#pragma once

// Whether the engines that depend on downloaded files or on Labs can speak, and why not.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/settings_types.h"
#include "tts/speech_resolution.h"

namespace wim_dax::tts {

inline constexpr std::string_view kLfmAudioQuant = "Q4_0";
// The runner program, unpacked on first use from its zip beside the model files.
inline constexpr std::string_view kLfmRunnerZip = "llama-liquid-audio-linux-x64.zip";
inline constexpr std::string_view kLfmRunnerProgram = "llama-liquid-audio-cli";

// The SHA-256 the runner zip must have (WIM_DAX_LFM_RUNNER_SHA256, else the build's): the runner is
// a program, fetched only against a known digest. None: no runner for this system is known, and
// the LFM2.5 Audio set is not offered.
std::optional<std::string> lfm_runner_digest();

struct LfmAudioFiles {
    std::filesystem::path dir;
    std::string quant = std::string(kLfmAudioQuant);
};

// The store's `lfm-audio-gguf` folder (on the external storage when it is there) that holds the
// main model file; none without one.
std::optional<LfmAudioFiles> lfm_audio_model_files(const settings::AppSettings& settings);

// The four model files, then the runner program or else its archive.
bool lfm_audio_install_status(const LfmAudioFiles& files);

std::expected<TtsEngineKind, std::string> lfm_audio_engine_status(
    const settings::AppSettings& settings);

// Labs first, then the two snapshot files in order, then the render set-up, which is
// discarded; `experimental_enabled` is passed apart because the catalogue asks it of its own view.
std::expected<TtsEngineKind, std::string> vibevoice_model_status(
    const settings::AppSettings& settings, bool experimental_enabled);

}  // namespace wim_dax::tts
