#pragma once

// The tools the MCP endpoint offers: their catalogue and the call of one by name.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http_api/mcp/tool_result.h"

namespace wim_dax::http_api {
class RouteState;
}

namespace wim_dax::http_api::mcp {

struct ToolCallParams {
    std::string name;
    nlohmann::json arguments;  // absent: null
};

// The four tool descriptions, in catalogue order.
nlohmann::json tools_list();

// The fault of an argument the named tool's schema does not list, as "unknown argument `x`;
// the tool takes `a`, `b`"; none when every one is listed, or when no tool has the name (the
// call says so).
std::optional<std::string> unknown_tool_argument(const ToolCallParams& params);

// By exact name; a name of no tool fails. The arguments are handed on, not copied.
ToolResult call_tool(RouteState& state, ToolCallParams params);

}  // namespace wim_dax::http_api::mcp
