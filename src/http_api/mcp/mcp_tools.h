#pragma once

// The tools the MCP endpoint offers: their catalogue and the call of one by name.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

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

// The tool's result object, or the failure text the client sees as a failed tool run.
std::expected<nlohmann::json, std::string> call_tool(RouteState& state,
                                                     const ToolCallParams& params);

}  // namespace wim_dax::http_api::mcp
