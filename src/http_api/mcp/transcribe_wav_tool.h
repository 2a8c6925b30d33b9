#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "http_api/mcp/tool_result.h"

namespace wim_dax::http_api {
class RouteState;
}

namespace wim_dax::http_api::mcp {

inline constexpr std::size_t kMaxWavPayloadBytes = 64 * 1024 * 1024;

// The longest base64 text of a payload within kMaxWavPayloadBytes.
inline constexpr std::size_t kMaxWavPayloadBase64 = (kMaxWavPayloadBytes + 2) / 3 * 4;

// A WAV recording sent inline as base64, transcribed at 16 kHz mono on the blocking pool by the
// manager that file transcription uses. The recording's text is taken out of `arguments`, not
// copied: it may be most of a request's body.
ToolResult transcribe_wav_tool(RouteState& state, nlohmann::json arguments);

}  // namespace wim_dax::http_api::mcp
