/*
 * Gathers the voices and the voice profiles and answers each as pretty-printed JSON text, or as an
 * error string when a step fails. The voice listing goes through the speech manager and the
 * blocking pool, while the profile listing calls its reader directly.
 */
#include "http_api/mcp/voice_tools.h"

#include <string>

#include "bindings/json/json_writer.h"
#include "http_api/route_state.h"
#include "http_api/speech_synthesis.h"
#include "platform/tasks/blocking_call.h"
#include "platform/tasks/task_runtime.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::http_api::mcp {

ToolResult list_voices_tool(RouteState& state) {
    const auto speech = state.managers().speech.lock();
    if (!speech) {
        return std::unexpected(std::string(kNoSpeechManager));
    }
    // The lambda holds its own reference to the manager, so the manager lives as long as the task.
    // The result has two layers: the outer error is a failed task, the inner one a failed listing.
    auto listed = tasks::run_blocking(state.managers().runtime.lock().get(),
                                      [speech] { return speech->available_tts_voices(); });
    if (!listed) {
        return std::unexpected("voice listing task failed: " + listed.error());
    }
    if (!*listed) {
        return std::unexpected(std::move(listed->error()));
    }
    return pretty_text_result(*bindings::write_json_value(**listed));
}

ToolResult list_voice_profiles_tool() {
    const auto profiles = tts::list_voice_profiles();
    if (!profiles) {
        return std::unexpected(profiles.error());
    }
    return pretty_text_result(*bindings::write_json_value(*profiles));
}

}  // namespace wim_dax::http_api::mcp
