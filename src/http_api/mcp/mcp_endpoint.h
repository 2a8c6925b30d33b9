#pragma once

// POST /mcp: the Origin check, the token guard, the protocol version, the JSON-RPC envelope and
// the method dispatch.

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "http_api/mcp/transcribe_wav_tool.h"

namespace wim_dax::http_api::mcp {

inline constexpr std::string_view kProtocolVersion = "2025-06-18";
// The header by which a client names the version it speaks; one this endpoint does not speak
// is answered 400.
inline constexpr std::string_view kProtocolVersionHeader = "MCP-Protocol-Version";
// The largest body: a recording at the transcription tool's limit, and room for the rest.
inline constexpr std::size_t kMcpBodyLimit = kMaxWavPayloadBase64 + 1024 * 1024;

ApiResponse handle_request(const ApiRequest& request);

}  // namespace wim_dax::http_api::mcp
