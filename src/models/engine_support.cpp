#include "models/engine_support.h"

#include "models/sidecar/sidecar_stt_spec.h"

namespace wim_dax::models {
namespace {

// The mlx-audio server and the mlx-vlm backend of the 4-bit Gemma row need MLX; the
// Transformers rows of Gemma and Higgs run on the processor.
bool needs_mlx(const ModelInfo& model) {
    if (model.engine_type == EngineType::MlxAudioStt) {
        return true;
    }
    const auto* spec = sidecar::sidecar_stt_spec_for_model(model.id);
    return spec != nullptr && spec->family == sidecar::SidecarFamily::GemmaMlx;
}

}  // namespace

std::optional<std::string_view> stt_model_unavailable_reason(const ModelInfo& model,
                                                             bool system_speech_available) {
    if (is_system_engine(model.engine_type) && !system_speech_available) {
        return kSystemSpeechUnavailable;
    }
    if (needs_mlx(model)) {
        return kMlxUnsupported;
    }
    return std::nullopt;
}

}  // namespace wim_dax::models
