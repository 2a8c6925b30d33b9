#pragma once

// Readers of the custom metadata stored in an ONNX model. Absent, empty and non-UTF-8 values
// read as absent; malformed ones are `Config` errors.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/onnx_session.h"

namespace wim_dax::stt::engines {

std::expected<std::optional<std::string>, EngineError> read_metadata_string(
    const OnnxSession& session, std::string_view key);

// A signed decimal: optional '+' or '-', then digits only. Absent gives `fallback`.
std::expected<std::optional<std::int32_t>, EngineError> read_metadata_i32(
    const OnnxSession& session, std::string_view key, std::optional<std::int32_t> fallback);

// Comma-separated decimal floats, each trimmed of white space.
std::expected<std::optional<std::vector<float>>, EngineError> read_metadata_floats(
    const OnnxSession& session, std::string_view key);

}  // namespace wim_dax::stt::engines
