#pragma once

// Messages for outside JSON answers that do not have the expected shape.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::llm {

// "invalid type: <value>, expected <expected>", the value shown as null, boolean `true`,
// integer `5`, floating point `1.5`, string "text", sequence or map.
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// "missing field `<key>`".
std::string missing_field(std::string_view key);

}  // namespace wim_dax::llm
