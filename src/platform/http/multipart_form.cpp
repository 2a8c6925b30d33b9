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

MultipartForm multipart_form(const std::vector<FormField>& fields, const FormFile& file) {
    std::string boundary;
    do {
        boundary = "wim-dax-" + random::uuid_v4_simple();
    } while (occurs_in_parts(boundary, fields, file));
    std::string body;
    for (const auto& field : fields) {
        body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n",
                            boundary, field.name, field.value);
    }
    body += fmt::format(
        "--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
        "Content-Type: {}\r\n\r\n",
        boundary, file.field, file.file_name, file.content_type);
    body += file.bytes;
    body += fmt::format("\r\n--{}--\r\n", boundary);
    return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace wim_dax::http
