#include "http_api/guarded_body.h"

#include "http_api/body_decoder.h"
#include "http_api/token_guard.h"

namespace wim_dax::http_api {

std::expected<void, ApiResponse> read_guarded_body(const ApiRequest& request,
                                                   std::span<const history::JsonField> fields) {
    return read_guarded_body_with(
        request, [fields](json::JsonSource& source) { return read_record(source, fields); });
}

std::expected<void, ApiResponse> read_guarded_body_with(
    const ApiRequest& request,
    const std::function<json::ReadResult<void>(json::JsonSource&)>& read) {
    if (auto decoded =
            decode_body_with(header_value(request.headers, "Content-Type"), request.body, read);
        !decoded) {
        return decoded;
    }
    return check_token(request);
}

}  // namespace wim_dax::http_api
