#pragma once

// The voice profile routes, each under /v1/tts/… and /v1/voice-clone/…: the stored profiles by
// label, a new empty profile, and a profile given its reference recording.

#include <string_view>

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kNoTranscriptionManager = "TranscriptionManager not ready.";

ApiResponse voice_profile_list_route(const ApiRequest& request);
ApiResponse voice_profile_create_route(const ApiRequest& request);
ApiResponse voice_profile_import_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
