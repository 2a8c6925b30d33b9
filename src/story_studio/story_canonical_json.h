#pragma once

// The one text of a JSON value that every run of the program agrees on: no white space, object
// keys sorted by their UTF-8 bytes at every level, short string escapes, and doubles as the
// shortest decimal that reads back (always with a fraction or exponent; non-finite as null).

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace wim_dax::story_studio {

std::string canonical_json_text(const nlohmann::json& value);

}  // namespace wim_dax::story_studio
