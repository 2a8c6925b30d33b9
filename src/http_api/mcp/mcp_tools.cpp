/*
 * Holds the tool catalogue and the dispatch by name. The endpoint first runs
 * unknown_tool_argument, which checks the sent arguments against the schemas of tools_list, and
 * then call_tool, which picks the handler. The names stand in both the catalogue and the dispatch
 * and must agree: a tool that is only listed fails as unknown when called, and one that is only
 * dispatched is not announced and has its arguments go unchecked here.
 */
#include "http_api/mcp/mcp_tools.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <utility>

#include "http_api/mcp/speak_tool.h"
#include "http_api/mcp/transcribe_wav_tool.h"
#include "http_api/mcp/voice_tools.h"

namespace wim_dax::http_api::mcp {
namespace {

nlohmann::json string_property() {
    return {{"type", "string"}};
}

// The empty object has to be there: unknown_tool_argument looks up the properties of the named
// tool and reads an empty set as a tool that takes none.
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

std::optional<std::string> unknown_tool_argument(const ToolCallParams& params) {
    // Absent arguments, or ones that are no object, have no names to check and are left to
    // call_tool.
    if (!params.arguments.is_object()) {
        return std::nullopt;
    }
    const auto tools = tools_list();
    const auto tool = std::ranges::find_if(
        tools, [&](const nlohmann::json& listed) { return listed["name"] == params.name; });
    if (tool == tools.end()) {
        return std::nullopt;
    }
    // The catalogue is const here, and nlohmann's const operator[] needs the key to exist, so
    // every entry must have an inputSchema with properties.
    const auto& properties = (*tool)["inputSchema"]["properties"];
    for (const auto& argument : params.arguments.items()) {
        if (properties.contains(argument.key())) {
            continue;
        }
        // Only the first unlisted argument is reported. If wim_dax.transcribe_wav is sent "path",
        // the text says that it takes audio_base64; for wim_dax.list_voices it ends in "takes
        // none". The names come out sorted, not in the order tools_list adds them, because
        // nlohmann::json sorts its object keys.
        std::vector<std::string> taken;
        for (const auto& property : properties.items()) {
            taken.push_back(fmt::format("`{}`", property.key()));
        }
        return fmt::format(
            "unknown argument `{}`; {} takes {}", argument.key(), params.name,
            taken.empty() ? std::string("none") : fmt::format("{}", fmt::join(taken, ", ")));
    }
    return std::nullopt;
}

ToolResult call_tool(RouteState& state, ToolCallParams params) {
    if (params.name == "wim_dax.speak") {
        return speak_tool(state, params.arguments);
    }
    if (params.name == "wim_dax.list_voices") {
        return list_voices_tool(state);
    }
    if (params.name == "wim_dax.list_voice_profiles") {
        return list_voice_profiles_tool();
    }
    if (params.name == "wim_dax.transcribe_wav") {
        // This handler gets the arguments by move because it takes the recording's text out of
        // them; the speaking tool only reads its own.
        return transcribe_wav_tool(state, std::move(params.arguments));
    }
    return std::unexpected("Unknown Wim Dax MCP tool '" + params.name + "'.");
}

}  // namespace wim_dax::http_api::mcp
