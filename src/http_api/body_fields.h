#pragma once

// Readers of the body members the routes need beyond the common ones.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/json_source.h"

namespace wim_dax::http_api {

// A JSON integer within the signed 64-bit range; a fraction or a larger number is refused.
json::ReadResult<std::int64_t> read_json_i64(json::JsonSource& source);

json::ReadResult<std::vector<std::string>> read_json_string_list(json::JsonSource& source);

}  // namespace wim_dax::http_api
