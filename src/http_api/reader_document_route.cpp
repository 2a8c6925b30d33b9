#include "http_api/reader_document_route.h"

#include <string>

#include "bindings/json/json_writer.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "reader/reader_extraction.h"
#include "reader/reader_record_fields.h"
#include "settings/unicode_text.h"

namespace wim_dax::http_api {

ApiResponse reader_document(const ApiRequest& request) {
    std::string source_path;
    const history::JsonField fields[] = {
        {"source_path", true, history::into(source_path, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const std::string trimmed(settings::trim_white_space(source_path));
    if (trimmed.empty()) {
        return api_error(400, "Reader source_path is required.");
    }
    const auto document =
        reader::read_reader_document(request.state.managers().runtime.lock().get(), trimmed);
    if (!document) {
        return api_error(500, document.error());
    }
    // The record's own writer: every key in declaration order, a size or corner that is not
    // finite as null.
    auto reply = bindings::write_json_text(*document);
    if (!reply) {
        return api_error(500, reply.error());
    }
    return json_response(std::move(*reply));
}

}  // namespace wim_dax::http_api
