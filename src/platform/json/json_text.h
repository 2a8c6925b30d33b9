#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/json_source.h"

namespace wim_dax::json {

// JSON text parsed into a value, with at most 127 arrays and objects open at once so that no
// input can exhaust the stack. Messages end with " at line <l> column <c>".
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

// The next value of `source`, whatever its kind, read whole.
ReadResult<nlohmann::json> read_json_value(JsonSource& source);
// Passes over the next value with the same refusals as read_json_value, without keeping it.
ReadResult<void> skip_json_value(JsonSource& source);

// JSON text of a value that may hold text from outside (recognisers, pages, other programs):
// broken UTF-8 becomes U+FFFD instead of an exception. `indent` as nlohmann's dump.
std::string dump_json_text(const nlohmann::json& value, int indent = -1);
std::string dump_json_text(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace wim_dax::json
