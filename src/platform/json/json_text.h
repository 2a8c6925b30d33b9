#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::json {

// JSON text parsed into a value, with at most 127 arrays and objects open at once so that no
// input can exhaust the stack. Messages end with " at line <l> column <c>".
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

}  // namespace wim_dax::json
