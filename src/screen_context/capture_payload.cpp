#include "screen_context/capture_payload.h"

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/json/json_text_source.h"
#include "screen_context/capture_payload_record_fields.h"

namespace wim_dax::screen_context {

std::expected<NativeScreenContextPayload, std::string> parse_native_payload(std::string_view json) {
    json::JsonTextSource source(json);
    return bindings::read_json<NativeScreenContextPayload>(source);
}

std::string native_payload_json(const NativeScreenContextPayload& payload) {
    // Only a path can fail to write, and the payload holds none.
    return bindings::write_json_text(payload).value_or(std::string(kEmptyPayloadJson));
}

}  // namespace wim_dax::screen_context
