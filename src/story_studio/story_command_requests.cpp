/*
 * Turns a command's parsed JSON argument into a request record. The template's body stands here
 * and is instantiated for four records, so the field tables and the JSON reader are needed in this
 * translation unit and not by users of the header.
 */
#include "story_studio/story_command_requests.h"

#include <nlohmann/json.hpp>

#include "bindings/json/json_reader.h"
#include "platform/json/json_value_source.h"
#include "settings/record_fields.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::story_studio {

template <typename T>
std::expected<T, std::string> read_story_command_request(const nlohmann::json& value) {
    json::JsonValueSource source(value);
    return bindings::read_json<T>(source);
}

// A further record type needs a line of its own here as well as a field table; without it a caller
// compiles against the header but does not link.
template std::expected<CreateSpeechAudioRequest, std::string>
read_story_command_request<CreateSpeechAudioRequest>(const nlohmann::json&);
template std::expected<ProcessStoryAudioRequest, std::string>
read_story_command_request<ProcessStoryAudioRequest>(const nlohmann::json&);
template std::expected<GenerateStorySoundRequest, std::string>
read_story_command_request<GenerateStorySoundRequest>(const nlohmann::json&);
template std::expected<PrepareStableAudio3Request, std::string>
read_story_command_request<PrepareStableAudio3Request>(const nlohmann::json&);

}  // namespace wim_dax::story_studio
