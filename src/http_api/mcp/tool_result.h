#pragma once

// What a tool answers: a result object holding its output text, or the failure text that the
// client sees as a failed tool run.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/json/json_text.h"

namespace wim_dax::http_api::mcp {

using ToolResult = std::expected<nlohmann::json, std::string>;

inline nlohmann::json text_result(std::string text) {
    return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})}};
}

// A JSON document as the tools print it: two blanks a level.
inline nlohmann::json pretty_text_result(const nlohmann::ordered_json& document) {
    return text_result(json::dump_json_text(document, 2));
}

}  // namespace wim_dax::http_api::mcp
