/*
 * Opens a document named by path: the guarded body is read, the path trimmed and checked, and the
 * admitted file handed to the Reader's extraction, with a return at the first step that fails. A
 * body failure keeps the response it came with, a path failure is 400, and an extraction failure
 * is classed by the table of message openings. The audiobook export route uses the same file kind
 * for its input.
 */
#include "http_api/reader_document_route.h"

#include <string>

#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "platform/tasks/task_runtime.h"
#include "platform/text/trim.h"
#include "reader/reader_extraction.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::http_api {
namespace {

// A document the readers refuse is the caller's mistake; a cache, a helper or a task that fails
// is the program's own.
constexpr CallerMistake kUnreadableDocument[] = {
    {.opening = "Unsupported Reader file "},
    {.opening = "This document "},
    {.opening = "This file is not a PDF document."},
    {.opening = "This PDF could not be read: "},
    {.opening = "No readable text was found in this document."},
    {.opening = "Failed to inspect '"},
    {.opening = "'", .also = "' is not a readable file."},
    {.opening = "Failed to read '"},
    {.opening = "Failed to read DOCX"},
    {.opening = "DOCX "},
    {.opening = "Failed to read EPUB"},
    {.opening = "Failed to decode EPUB entry '"},
    {.opening = "Failed to parse document XML"},
    {.opening = "Failed to decode document XML entities"},
};

}  // namespace

// The kind is static, so the returned reference stays valid after the call.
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
    // A path of nothing but white space counts as missing.
    const std::string trimmed(text::trim(source_path));
    if (trimmed.empty()) {
        return api_error(400, "Reader source_path is required.");
    }
    auto admitted = file_access::check_input_file(trimmed, reader_document_file());
    if (!admitted) {
        return api_error(400, admitted.error());
    }
    // The temporary from lock() lives to the end of the statement, so the runtime stays alive
    // while the document is read. The raw pointer is null when the runtime is already gone.
    const auto document = reader::read_reader_document(
        request.state.managers().runtime.lock().get(), std::move(*admitted));
    if (!document) {
        // The error text itself is matched against the table, so a reader message that is reworded
        // needs its entry changed with it.
        return failure_response(document.error(), kUnreadableDocument);
    }
    // A size or corner that is not finite goes out as null.
    return record_response(*document);
}

}  // namespace wim_dax::http_api
