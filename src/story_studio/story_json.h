#pragma once

// Reading the story studio's JSON text: one nesting limit holds for every value, skipped ones
// included, as for the pages' and the local API's other story readers.

#include <string_view>

#include "bindings/json/json_reader.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::story_studio {

template <typename T>
json::ReadResult<T> read_story_json(std::string_view text) {
    return bindings::read_json_text<T>(text, json::SkippedNesting::Limited);
}

}  // namespace wim_dax::story_studio
