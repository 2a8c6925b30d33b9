#pragma once

#include <nlohmann/json.hpp>

#include "http_api/mcp/tool_result.h"

namespace wim_dax::http_api {
class RouteState;
}

namespace wim_dax::http_api::mcp {

inline constexpr std::size_t kMaxSpeakCharacters = 20'000;

// Speaks the trimmed text through the speech manager and waits for it.
ToolResult speak_tool(RouteState& state, const nlohmann::json& arguments);

}  // namespace wim_dax::http_api::mcp
