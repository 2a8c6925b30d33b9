#pragma once

// One DeepFilterNet enhancement of a WAV file by the denoise sidecar script in its Python
// runtime.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::file_transcription {

// The interpreter is WIM_DAX_DENOISE_PYTHON or the denoise runtime's own; the script is
// WIM_DAX_DENOISE_SIDECAR or the bundled resource. Succeeds only when the script exits 0 and
// the output file exists.
std::expected<void, std::string> run_deepfilternet_sidecar(const std::filesystem::path& input,
                                                           const std::filesystem::path& output);

}  // namespace wim_dax::file_transcription
