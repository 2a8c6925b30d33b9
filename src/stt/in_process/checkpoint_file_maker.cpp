/*
 * Turns a request from the model manager into a conversion by the engine's own converter. make
 * resolves the weight type's name, fills one conversion record that serves both engines, and
 * dispatches on the engine. Errors come back as text, with the converters' cancellation message
 * replaced by the one the model code uses.
 */
#include "stt/in_process/checkpoint_file_maker.h"

#include <algorithm>

#include <fmt/core.h>

#include "models/download_progress.h"
#include "stt/engines/cpu_math/tensor_types.h"
#include "stt/engines/parakeet_tdt/make_model_file.h"
#include "stt/engines/parakeet_tdt/model_file.h"
#include "stt/engines/whisper_ggml/hub_checkpoint.h"

namespace wim_dax::stt::in_process {

namespace ggml = engines::whisper_ggml;
namespace cpu_math = engines::cpu_math;
namespace parakeet_tdt = engines::parakeet_tdt;

namespace {

// The Parakeet engine opens a folder: the file goes into the one asked for.
std::expected<void, std::string> make_parakeet(const cpu_math::CheckpointConversion& request) {
    // A folder that already exists is no error here, so a model can be made again into the same
    // one.
    std::error_code error;
    std::filesystem::create_directories(request.output, error);
    if (error) {
        return std::unexpected(fmt::format("The folder {} could not be made: {}.",
                                           request.output.string(), error.message()));
    }
    // The request is const, so a copy carries the changed path: output turns from the folder into
    // the model file inside it, under the name load_parakeet in engine_loader.cpp looks for.
    auto into_folder = request;
    into_folder.output = request.output / parakeet_tdt::kModelFileName;
    return parakeet_tdt::make_model_file(into_folder);
}

}  // namespace

std::expected<void, std::string> CheckpointFileMaker::make(
    const models::ModelFileRequest& request) const {
    // The name must match a table entry exactly; an unknown one is refused before a folder is made
    // or a converter started.
    const auto type =
        std::ranges::find(cpu_math::kTypeInfos, request.weight_type, &cpu_math::TypeInfo::name);
    if (type == cpu_math::kTypeInfos.end()) {
        return std::unexpected(
            fmt::format("Model files have no weight type named {}.", request.weight_type));
    }
    const cpu_math::CheckpointConversion conversion{.checkpoint_dir = request.checkpoint_dir,
                                                    .output = request.output,
                                                    .weights = type->type,
                                                    .progress = request.progress,
                                                    .cancel = request.cancel};
    std::expected<void, std::string> made;
    // Whisper's converter takes the output path as it stands, whereas Parakeet's is treated as a
    // folder. Other engines return at once and never reach the cancellation check.
    switch (request.engine) {
        case models::EngineType::Whisper:
            made = ggml::convert_hub_checkpoint(conversion);
            break;
        case models::EngineType::Parakeet:
            made = make_parakeet(conversion);
            break;
        default:
            return std::unexpected("This program makes model files for Whisper and Parakeet only.");
    }
    // Cancellation is recognised by its error text alone, so a converter must return
    // kConversionCancelled unaltered; with anything added to it, a cancelled run would be reported
    // as a failure.
    if (!made && made.error() == cpu_math::kConversionCancelled) {
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    return made;
}

}  // namespace wim_dax::stt::in_process
