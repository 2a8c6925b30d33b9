/*
 * Turns a request for a Whisper file into a run of the engine's checkpoint converter, translating
 * the weight type on the way in and the cancellation error on the way out.
 */
#include "stt/checkpoint_file_maker.h"

#include <algorithm>

#include <fmt/core.h>

#include "models/download_progress.h"
#include "stt/engines/cpu_math/tensor_types.h"
#include "stt/engines/whisper_ggml/hub_checkpoint.h"

namespace wim_dax::stt {

namespace ggml = engines::whisper_ggml;
namespace cpu_math = engines::cpu_math;

std::expected<void, std::string> CheckpointFileMaker::make(
    const models::WhisperFileRequest& request) const {
    // The name must match a table entry exactly; an unknown one fails here, before the converter
    // is started.
    const auto type =
        std::ranges::find(cpu_math::kTypeInfos, request.weight_type, &cpu_math::TypeInfo::name);
    if (type == cpu_math::kTypeInfos.end()) {
        return std::unexpected(
            fmt::format("Whisper files have no weight type named {}.", request.weight_type));
    }
    auto made = ggml::convert_hub_checkpoint({.checkpoint_dir = request.checkpoint_dir,
                                              .output = request.output,
                                              .weights = type->type,
                                              .progress = request.progress,
                                              .cancel = request.cancel});
    // Cancellation arrives as an error text of the converter and is swapped for the download's
    // own, which callers can compare with. Other errors and success pass through unchanged.
    if (!made && made.error() == ggml::kConversionCancelled) {
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    return made;
}

}  // namespace wim_dax::stt
