/*
 * Chooses the ONNX file to open, preferring the requested quantised variant and falling back to
 * the plain one. The choice is logged, as the caller gets just a path and cannot otherwise tell
 * that a fallback took place.
 */
#include "stt/engines/model_file.h"

#include <fmt/core.h>

#include "platform/log/log.h"
#include "stt/engines/file_io.h"

namespace wim_dax::stt::engines {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::session";

}  // namespace

std::string_view quantization_label(ModelQuantization quantization) {
    switch (quantization) {
        case ModelQuantization::Fp16:
            return "fp16";
        case ModelQuantization::Int8:
            return "int8";
        case ModelQuantization::None:
            break;
    }
    return "none";
}

std::filesystem::path resolve_model_file(const std::filesystem::path& directory,
                                         std::string_view base_name,
                                         ModelQuantization quantization) {
    const auto plain = directory / fmt::format("{}.onnx", base_name);
    if (quantization == ModelQuantization::None) {
        return plain;
    }
    const std::string_view label = quantization_label(quantization);
    // Base "model" with Int8 gives "model.int8.onnx".
    const auto quantised = directory / fmt::format("{}.{}.onnx", base_name, label);
    if (has_metadata(quantised)) {
        log::info(kTarget, "Loading {} model: {}", label, quantised.string());
        return quantised;
    }
    log::warn(kTarget, "{} model not found at {}, falling back to {}.onnx", label,
              quantised.string(), base_name);
    // The plain file is not checked here, so a caller must be ready for a path that does not
    // exist; GigaAMEngine::load passes it to require_files.
    return plain;
}

}  // namespace wim_dax::stt::engines
