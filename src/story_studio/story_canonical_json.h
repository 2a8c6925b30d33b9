#pragma once

// The one text of a JSON value that every run of the program agrees on: no white space, object
// keys sorted by their UTF-8 bytes at every level, short string escapes, and doubles as the
// shortest decimal that reads back (always with a fraction or exponent; non-finite as null).

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace wim_dax::story_studio {

// Appended to `out`, so that a caller may write an outer object of its own around a value.
void append_canonical_json(std::string& out, const nlohmann::json& value);
void append_canonical_string(std::string& out, std::string_view text);

}  // namespace wim_dax::story_studio
