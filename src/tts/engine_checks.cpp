/*
 * Decides from files on disk and settings whether the LFM Audio and VibeVoice engines can be
 * selected, answering with the engine kind or a sentence for the user. The LFM check first finds
 * the folder holding the main model file and then tests that same folder for the remaining files
 * and the runner. The VibeVoice check stops at its first unmet condition, so its order decides
 * which message appears.
 */
#include "tts/engine_checks.h"

#include <array>
#include <cstdlib>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "settings/settings_types.h"
#include "tts/speech_store.h"
#include "tts/vibevoice_setup.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// A path that cannot be examined, for instance for lack of permission, counts as absent.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The pattern is known only at run time, so fmt cannot check it while compiling. With "Q4_0" the
// main pattern becomes "LFM2.5-Audio-1.5B-Q4_0.gguf".
std::string lfm_file(std::string_view pattern, std::string_view quant) {
    return fmt::format(fmt::runtime(pattern), quant);
}

constexpr std::string_view kLfmMainFile = "LFM2.5-Audio-1.5B-{}.gguf";

}  // namespace

std::optional<std::string> lfm_runner_digest() {
    std::string digest(WIM_DAX_LFM_RUNNER_SHA256);
    // A variable that is set wins even when it is empty, which makes the answer none whatever the
    // build carries.
    if (const char* set = std::getenv("WIM_DAX_LFM_RUNNER_SHA256"); set != nullptr) {
        digest = set;
    }
    return digest.empty() ? std::nullopt : std::optional(std::move(digest));
}

std::optional<LfmAudioFiles> lfm_audio_model_files(const settings::AppSettings& settings) {
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        return std::nullopt;
    }
    // The first candidate folder with the main file wins, even if its other files are missing and
    // a later folder is complete. The quant keeps its default, the same one the file name was
    // tested with.
    for (auto& dir : core::resolve_model_store_path(*store / "lfm-audio-gguf")) {
        if (path_exists(dir / lfm_file(kLfmMainFile, kLfmAudioQuant))) {
            return LfmAudioFiles{.dir = std::move(dir)};
        }
    }
    return std::nullopt;
}

bool lfm_audio_install_status(const LfmAudioFiles& files) {
    constexpr std::array<std::string_view, 4> kModelFiles = {
        kLfmMainFile, "mmproj-LFM2.5-Audio-1.5B-{}.gguf", "vocoder-LFM2.5-Audio-1.5B-{}.gguf",
        "tokenizer-LFM2.5-Audio-1.5B-{}.gguf"};
    for (const auto pattern : kModelFiles) {
        if (!path_exists(files.dir / lfm_file(pattern, files.quant))) {
            return false;
        }
    }
    // The zip alone is enough, as the program is unpacked from it on first use.
    return path_exists(files.dir / "runner" / kLfmRunnerProgram) ||
           path_exists(files.dir / kLfmRunnerZip);
}

std::expected<TtsEngineKind, std::string> lfm_audio_engine_status(
    const settings::AppSettings& settings) {
    const auto files = lfm_audio_model_files(settings);
    if (!files) {
        return std::unexpected(std::string(
            "LFM Audio GGUF model is not installed. Download it from Model Hub before selecting "
            "it."));
    }
    // The main file was found above, so this failure means a companion file or the runner is
    // missing, hence the separate message.
    if (!lfm_audio_install_status(*files)) {
        return std::unexpected(std::string(
            "LFM Audio GGUF assets are present but the runner zip or quant files are incomplete."));
    }
    return TtsEngineKind::LfmAudioGguf;
}

std::expected<TtsEngineKind, std::string> vibevoice_model_status(
    const settings::AppSettings& settings, bool experimental_enabled) {
    if (!experimental_enabled) {
        return std::unexpected(std::string(
            "VibeVoice is research-licensed and only available when experimental features are "
            "enabled in Settings → Labs."));
    }
    const auto dir = core::vibevoice_store_dir();
    if (!dir) {
        return std::unexpected("Failed to resolve VibeVoice model dir: " + dir.error());
    }
    // The message names the first missing file only; with both gone it speaks of
    // model.safetensors.
    for (const auto* file : {"model.safetensors", "preprocessor_config.json"}) {
        if (!path_exists(*dir / file)) {
            return std::unexpected(fmt::format(
                "VibeVoice snapshot is incomplete (missing {}). Re-download it from Model Hub.",
                file));
        }
    }
    if (auto prepared = vibevoice_requirements(settings); !prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    return TtsEngineKind::VibeVoice;
}

}  // namespace wim_dax::tts
