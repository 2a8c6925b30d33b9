/*
 * Decodes one reading unit directly into the synthesis request, obtains the audio services and
 * passes both to the Reader's unit synthesis, whose record becomes the answer. Failures of the
 * body or the services return the response they came with, while a failed synthesis is answered
 * with 500.
 */
#include "http_api/reader_synthesize_unit_route.h"

#include <optional>
#include <string>

#include "bindings/json/json_reader.h"
#include "http_api/reader_audio_source.h"
#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "tts/reader_audio/reader_audio_record_fields.h"

namespace wim_dax::http_api {

namespace reader_audio = tts::reader_audio;

ApiResponse reader_synthesize_unit(const ApiRequest& request) {
    reader_audio::ReaderUnitRequest unit;
    const history::JsonField fields[] = {
        {"document_id", true, history::into(unit.document_id, history::read_json_string)},
        {"unit", true,
         history::into(unit.unit, bindings::read_json<reader_audio::ReaderAudioCacheUnit>)},
        {"playback_rate", false,
         history::into(unit.playback_rate, history::read_json_optional_f32)},
        {"language", false, history::into(unit.language, history::read_json_optional_string)}};
    const auto services = read_reader_audio_body(request, fields);
    if (!services) {
        return services.error();
    }
    // `fields` writes into `unit`, so the record can be moved away only now that the body has been
    // read.
    const auto rendered = reader_audio::synthesize_reader_audio_unit(**services, std::move(unit));
    if (!rendered) {
        return api_error(500, rendered.error());
    }
    return record_response(*rendered);
}

}  // namespace wim_dax::http_api
