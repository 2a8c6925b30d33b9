/*
 * Checks the request body before looking up the audio services, so a refused body is answered
 * ahead of the 503.
 */
#include "http_api/reader_audio_source.h"

#include "http_api/guarded_body.h"
#include "http_api/route_state.h"

namespace wim_dax::http_api {

std::expected<ReaderAudioServicesHandle, ApiResponse> read_reader_audio_body(
    const ApiRequest& request, std::span<const history::JsonField> fields) {
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return std::unexpected(allowed.error());
    }
    // A source that is gone and a source that has no services both leave `services` null.
    const auto source = request.state.managers().reader_audio.lock();
    auto services = source ? source->reader_audio_services() : nullptr;
    if (!services) {
        return std::unexpected(api_error(503, kNoReaderAudio));
    }
    return services;
}

}  // namespace wim_dax::http_api
