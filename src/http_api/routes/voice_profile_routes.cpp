#include "http_api/routes/voice_profile_routes.h"

#include "http_api/record_response.h"
#include "http_api/token_guard.h"
#include "tts/tts_record_fields.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::http_api {

// A few small files read on the request's own worker; one unreadable profile fails the list.
ApiResponse voice_profile_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto profiles = tts::list_voice_profiles();
    if (!profiles) {
        return api_error(500, profiles.error());
    }
    return record_response(*profiles);
}

}  // namespace wim_dax::http_api
