#include "http_api/routes/voice_list_route.h"

#include <string>

#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "http_api/speech_synthesis.h"
#include "http_api/token_guard.h"
#include "platform/tasks/blocking_call.h"
#include "platform/tasks/task_runtime.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::http_api {

// The listing may ask the system or the speech runtime, so it runs on a blocking worker; it
// takes no speech permit and so answers beside speech in progress.
ApiResponse voice_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto speech = request.state.managers().speech.lock();
    if (!speech) {
        return api_error(503, kNoSpeechManager);
    }
    auto listed = tasks::run_blocking(request.state.managers().runtime.lock().get(),
                                      [speech] { return speech->available_tts_voices(); });
    if (!listed) {
        return api_error(500, "task join: " + listed.error());
    }
    if (!*listed) {
        return api_error(500, listed->error());
    }
    return record_response(**listed);
}

}  // namespace wim_dax::http_api
