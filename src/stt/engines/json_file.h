#pragma once

// JSON side files of a model directory (tokenizer.json, streaming_config.json).

#include <expected>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "stt/engines/engine_error.h"

namespace wim_dax::stt::engines {

// `ModelNotFound` when the file is missing, `Io` when it cannot be read, `Config` with the
// reader's message and "at line {} column {}" when it is not one JSON value.
std::expected<nlohmann::json, EngineError> read_json_file(const std::filesystem::path& path);

}  // namespace wim_dax::stt::engines
