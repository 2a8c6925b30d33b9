#include "http_api/mcp/mcp_tools.h"

#include <algorithm>
#include <string_view>

namespace wim_dax::http_api::mcp {
namespace {

constexpr std::string_view kToolNames[] = {"wim_dax.speak", "wim_dax.list_voices",
                                           "wim_dax.list_voice_profiles", "wim_dax.transcribe_wav"};

nlohmann::json string_property() {
    return {{"type", "string"}};
}

nlohmann::json no_properties() {
    return {{"type", "object"}, {"properties", nlohmann::json::object()}};
}

nlohmann::json tool(std::string_view name, std::string_view description,
                    nlohmann::json input_schema) {
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(input_schema)}};
}

}  // namespace

nlohmann::json tools_list() {
    nlohmann::json speak_properties = nlohmann::json::object();
    for (const char* key :
         {"text", "locale", "voice_id", "preset_id", "provider_id", "model_id", "profile_id"}) {
        speak_properties[key] = string_property();
    }
    return nlohmann::json::array({
        tool("wim_dax.speak",
             "Speak text locally through Wim Dax's selected TTS engine or an optional "
             "voice/model/profile override.",
             {{"type", "object"},
              {"properties", std::move(speak_properties)},
              {"required", nlohmann::json::array({"text"})}}),
        tool("wim_dax.list_voices", "List voices available to the active Wim Dax TTS setup.",
             no_properties()),
        tool("wim_dax.list_voice_profiles", "List saved Wim Dax voice-clone profiles.",
             no_properties()),
        tool("wim_dax.transcribe_wav",
             "Transcribe a bounded base64-encoded WAV payload locally. Arbitrary file paths are "
             "intentionally not accepted.",
             {{"type", "object"},
              {"properties",
               {{"audio_base64",
                 {{"type", "string"}, {"description", "Base64-encoded WAV bytes."}}}}},
              {"required", nlohmann::json::array({"audio_base64"})}}),
    });
}

std::expected<nlohmann::json, std::string> call_tool(RouteState&, const ToolCallParams& params) {
    if (std::ranges::find(kToolNames, params.name) == std::end(kToolNames)) {
        return std::unexpected("Unknown Wim Dax MCP tool '" + params.name + "'.");
    }
    // The tools' own work comes with the speech and transcription services.
    return std::unexpected("The MCP tool '" + params.name +
                           "' is not available in this build yet.");
}

}  // namespace wim_dax::http_api::mcp
