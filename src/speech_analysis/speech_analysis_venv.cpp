#include "speech_analysis/speech_analysis_venv.h"

#include <system_error>

#include <fmt/core.h>

#include "app/storage/storage_paths.h"
#include "models/program_output.h"
#include "tts/sidecar/sidecar_processes.h"

namespace wim_dax::speech_analysis {

std::expected<std::filesystem::path, std::string> ensure_speech_analysis_venv(
    stt::SidecarManager&) {
    auto data_dir = app::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            fmt::format("Failed to resolve app data dir for the speech-analysis environment: {}",
                        data_dir.error()));
    }
    const auto dir = *data_dir / "speech-analysis-venv";
    const auto python = dir / "bin" / "python";
    std::error_code error;
    if (std::filesystem::exists(python, error)) {
        return python;
    }
    const auto base = tts::sidecar::find_mlx_audio_python();
    if (!base) {
        return std::unexpected(
            std::string("The speech-analysis environment requires Python 3.11 on PATH."));
    }
    const auto created =
        models::run_program({base->string(), "-m", "venv", dir.string()}, models::kInstallerLimits);
    if (!created || created->exit_status != 0) {
        return std::unexpected(fmt::format(
            "Failed to create the speech-analysis environment with {}.", base->string()));
    }
    return python;
}

}  // namespace wim_dax::speech_analysis
