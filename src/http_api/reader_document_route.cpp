#include "http_api/reader_document_route.h"

#include <string>

#include "http_api/guarded_body.h"
#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "platform/tasks/task_runtime.h"
#include "platform/text/trim.h"
#include "reader/reader_extraction.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::http_api {

const file_access::InputFileKind& reader_document_file() {
    static constexpr file_access::InputFileKind kind{.noun = "document",
                                                     .extensions = reader::kReaderExtensions,
                                                     .max_bytes = reader::kReaderFileLimit};
    return kind;
}

ApiResponse reader_document(const ApiRequest& request) {
    std::string source_path;
    const history::JsonField fields[] = {
        {"source_path", true, history::into(source_path, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const std::string trimmed(text::trim(source_path));
    if (trimmed.empty()) {
        return api_error(400, "Reader source_path is required.");
    }
    auto admitted = file_access::check_input_file(trimmed, reader_document_file());
    if (!admitted) {
        return api_error(400, admitted.error());
    }
    const auto document = reader::read_reader_document(
        request.state.managers().runtime.lock().get(), std::move(*admitted));
    if (!document) {
        return api_error(500, document.error());
    }
    // A size or corner that is not finite goes out as null.
    return record_response(*document);
}

}  // namespace wim_dax::http_api
