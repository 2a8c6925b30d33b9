#pragma once

#include <string>

namespace wim_dax::platform::native_bridge {

// A JSON string as the bridges write it: standard escapes, "/" written "\/". Throws
// nlohmann::json::exception for text that is not UTF-8.
std::string bridge_json_string(const std::string& text);

}  // namespace wim_dax::platform::native_bridge
