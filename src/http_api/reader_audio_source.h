#pragma once

// Where the Reader audio routes find the Reader's audio services. The application makes them
// after the local API's state, so they are looked up at every request.

#include <expected>
#include <memory>
#include <span>

#include "history/json_fields.h"
#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "tts/reader_audio/reader_audio_services.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kNoReaderAudio = "Reader audio is unavailable.";

class ReaderAudioSource {
public:
    virtual ~ReaderAudioSource() = default;

    // None while the application holds no speech manager.
    virtual std::shared_ptr<const tts::reader_audio::ReaderAudioServices>
    reader_audio_services() = 0;
};

using ReaderAudioServicesHandle = std::shared_ptr<const tts::reader_audio::ReaderAudioServices>;

// The body read into `fields`, the token, then the services; 503 when there are none.
std::expected<ReaderAudioServicesHandle, ApiResponse> read_reader_audio_body(
    const ApiRequest& request, std::span<const history::JsonField> fields);

}  // namespace wim_dax::http_api
