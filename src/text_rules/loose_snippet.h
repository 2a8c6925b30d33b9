#pragma once

// One entry of a phrase-key import, read leniently: several names per field, every field
// optional, or an array read by position [id, trigger, expansion, enabled].

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace wim_dax::text_rules {

struct LooseSnippet {
    std::string id;
    std::string trigger;
    std::string expansion;
    bool enabled = true;
};

// Fails with the reader's message: a field given twice (also under two of its names), a value
// of the wrong type, more than four array elements, or an entry that is neither form.
std::expected<LooseSnippet, std::string> read_loose_snippet(const nlohmann::json& value);

}  // namespace wim_dax::text_rules
