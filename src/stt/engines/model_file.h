#pragma once

// Which variant of an ONNX model file a loader opens.

#include <filesystem>
#include <string_view>

namespace wim_dax::stt::engines {

enum class ModelQuantization { None, Fp16, Int8 };

// "none", "fp16" or "int8".
std::string_view quantization_label(ModelQuantization quantization);

// The quantised file "{base}.{label}.onnx" when it exists, else "{base}.onnx" (with a warning).
// With `None` the plain file is returned without looking at the disk. Never fails.
std::filesystem::path resolve_model_file(const std::filesystem::path& directory,
                                         std::string_view base_name,
                                         ModelQuantization quantization);

}  // namespace wim_dax::stt::engines
