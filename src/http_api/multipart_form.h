#pragma once

// Our reader of multipart/form-data bodies, over a body the server has already read and
// bounded: the boundary from the content type, then the first part of a given name.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::http_api {

// The boundary of a multipart/form-data content type; none for any other type, or without one.
std::optional<std::string> multipart_boundary(std::string_view content_type);

enum class MultipartFailure {
    NextPart,   // the body does not lead to another part
    ReadField,  // the wanted part's bytes do not end where a part must end
};

// The bytes of the first part whose name is exactly `name`, with nothing after it looked at;
// none when the body ends without one.
std::expected<std::optional<std::string_view>, MultipartFailure> first_multipart_part(
    std::string_view body, std::string_view boundary, std::string_view name);

}  // namespace wim_dax::http_api
