/*
 * Wraps a single file in a multipart body and returns it with the Content-Type value that names
 * the same boundary.
 */
#include "cli/multipart_form.h"

#include <fmt/core.h>

#include "platform/random/random.h"

namespace wim_dax::cli {

MultipartForm multipart_form(const FormFile& file) {
    std::string boundary;
    do {
        boundary = "wim-dax-" + random::uuid_v4_simple();
    } while (file.bytes.find(boundary) != std::string::npos);
    std::string body = fmt::format(
        "--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
        "Content-Type: {}\r\n\r\n",
        boundary, file.field, file.file_name, file.content_type);
    body += file.bytes;
    // The line break before the closing boundary belongs to the delimiter, not to the file, whose
    // bytes stay unchanged.
    body += fmt::format("\r\n--{}--\r\n", boundary);
    return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace wim_dax::cli
