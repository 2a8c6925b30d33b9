#include "http_api/routes/voice_changer_route.h"

#include <optional>
#include <string>

#include "http_api/body_decoder.h"
#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "platform/file_access/caller_files.h"
#include "tts/commands/speech_core.h"
#include "tts/commands/voice_changer.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::http_api {
namespace {

// A recording that is no plain WAV file, a voice no conversion takes, an unknown profile.
constexpr CallerMistake kConvertMistakes[] = {
    {.opening = file_access::kPathWithNul, .status = 400},
    {.opening = "Source audio file not found: ", .status = 400},
    {.opening = "Voice Changer currently accepts WAV source audio.", .status = 400},
    {.opening = "", .status = 400, .also = " does not support Voice Changer audio conversion."},
    {.opening = "Voice profile not found.", .status = 404},
    {.opening = "Voice profile '", .status = 409, .also = "' does not have reference audio yet."},
};

}  // namespace

// Every check and every sentence is the conversion's own; it runs on the request's worker,
// which waits for the runtime's answer.
ApiResponse voice_changer_route(const ApiRequest& request) {
    std::string source_path;
    tts::commands::VoiceChangeRequest change;
    using history::into;
    using history::read_json_optional_string;
    const history::JsonField fields[] = {
        {"source_path", true, into(source_path, history::read_json_string)},
        {"profile_id", true, into(change.profile_id, history::read_json_string)},
        {"tau", false, into(change.tau, history::read_json_optional_f32)},
        {"provider_id", false, into(change.provider_id, read_json_optional_string)},
        {"model_id", false, into(change.model_id, read_json_optional_string)},
    };
    if (auto allowed = read_guarded_body_with(
            request,
            [&fields](json::JsonSource& source) {
                return read_record(source, fields, "struct VoiceChangerConvertApiRequest");
            });
        !allowed) {
        return allowed.error();
    }
    const auto core = request.state.managers().speech_commands.lock();
    if (!core) {
        return api_error(500, "Speech runtime manager is not available.");
    }
    const auto converted = tts::commands::convert_voice_sample(*core, source_path, change);
    if (!converted) {
        return failure_response(converted.error(), kConvertMistakes);
    }
    return record_response(*converted);
}

}  // namespace wim_dax::http_api
