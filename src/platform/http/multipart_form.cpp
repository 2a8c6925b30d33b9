/*
 * Builds the body in memory: picks a boundary, writes the text fields and the file as parts behind
 * it, joins both blocks in the order asked for and ends with the closing delimiter.
 */
#include "platform/http/multipart_form.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/random/random.h"

namespace wim_dax::http {
namespace {

bool occurs_in_parts(const std::string& boundary, const std::vector<FormField>& fields,
                     const FormFile& file) {
    return file.bytes.find(boundary) != std::string::npos ||
           std::ranges::any_of(fields, [&](const FormField& field) {
               return field.value.find(boundary) != std::string::npos;
           });
}

}  // namespace

MultipartForm multipart_form(const std::vector<FormField>& fields, const FormFile& file,
                             FilePart place) {
    std::string boundary;
    // A boundary occurring in the content would end its part early, so a new one is drawn until
    // field values and file bytes are free of it.
    do {
        boundary = "wim-dax-" + random::uuid_v4_simple();
    } while (occurs_in_parts(boundary, fields, file));
    std::string field_parts;
    for (const auto& field : fields) {
        field_parts +=
            fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n",
                        boundary, field.name, field.value);
    }
    std::string file_part = fmt::format(
        "--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
        "Content-Type: {}\r\n\r\n",
        boundary, file.field, file.file_name, file.content_type);
    // Appended unchanged, zero bytes included; the line break that follows belongs to the next
    // delimiter, not to the file.
    file_part += file.bytes;
    file_part += "\r\n";
    std::string body =
        place == FilePart::AfterFields ? field_parts + file_part : file_part + field_parts;
    body += fmt::format("--{}--\r\n", boundary);
    return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace wim_dax::http
