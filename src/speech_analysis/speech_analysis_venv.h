#pragma once

// The Python environment of the speech-analysis servers, in its least form: created with a
// Python 3.11 when it is missing.

#include <expected>
#include <filesystem>
#include <string>

#include "stt/sidecar.h"

namespace wim_dax::speech_analysis {

// The environment's interpreter.
std::expected<std::filesystem::path, std::string> ensure_speech_analysis_venv(
    stt::SidecarManager& sidecar);

}  // namespace wim_dax::speech_analysis
