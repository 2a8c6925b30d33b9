#pragma once

// The two listing tools: the voices of the speech setup in force and the saved voice profiles.

#include "http_api/mcp/tool_result.h"

namespace wim_dax::http_api {
class RouteState;
}

namespace wim_dax::http_api::mcp {

// Lists on the blocking pool; needs the speech manager.
ToolResult list_voices_tool(RouteState& state);

// Reads the profiles folder on the caller's thread; works without the speech manager.
ToolResult list_voice_profiles_tool();

}  // namespace wim_dax::http_api::mcp
