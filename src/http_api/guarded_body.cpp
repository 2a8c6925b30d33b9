#include "http_api/guarded_body.h"

#include "http_api/body_decoder.h"
#include "http_api/token_guard.h"

namespace wim_dax::http_api {

std::expected<void, ApiResponse> read_guarded_body(const ApiRequest& request,
                                                   std::span<const history::JsonField> fields) {
    if (auto decoded =
            decode_body(header_value(request.headers, "Content-Type"), request.body, fields);
        !decoded) {
        return decoded;
    }
    return check_token(request);
}

}  // namespace wim_dax::http_api
