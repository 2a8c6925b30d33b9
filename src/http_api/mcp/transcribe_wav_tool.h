#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "http_api/mcp/tool_result.h"

namespace wim_dax::http_api {
class RouteState;
}

namespace wim_dax::http_api::mcp {

inline constexpr std::size_t kMaxWavPayloadBytes = 64 * 1024 * 1024;

// A WAV recording sent inline as base64, transcribed at 16 kHz mono on the blocking pool by the
// manager that file transcription uses.
ToolResult transcribe_wav_tool(RouteState& state, const nlohmann::json& arguments);

}  // namespace wim_dax::http_api::mcp
