#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace wim_dax::test {

// A tiny ONNX model built from a graph description (see make_onnx_model.py for its form),
// made once per description with Debian's python3-onnx and cached in the build folder.
std::filesystem::path onnx_model(const nlohmann::json& graph);

}  // namespace wim_dax::test
