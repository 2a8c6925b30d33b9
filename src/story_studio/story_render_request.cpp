/*
 * Reads a render request from JSON in two ways: raw text goes through the story module's own JSON
 * reader, while an already parsed value is wrapped as a source for the shared bindings reader.
 */
#include "story_studio/story_render_request.h"

#include <nlohmann/json.hpp>

#include "bindings/json/json_reader.h"
#include "platform/json/json_value_source.h"
#include "story_studio/story_json.h"

namespace wim_dax::story_studio {

std::expected<StoryRenderRequest, std::string> StoryRenderRequest::deserialize(
    std::string_view text) {
    return read_story_json<StoryRenderRequest>(text);
}

std::expected<StoryRenderRequest, std::string> StoryRenderRequest::deserialize_value(
    const nlohmann::json& value) {
    json::JsonValueSource source(value);
    return bindings::read_json<StoryRenderRequest>(source);
}

}  // namespace wim_dax::story_studio
