#include "http_api/api_request.h"

#include <algorithm>

#include "http_api/loopback_names.h"

namespace wim_dax::http_api {

std::string_view header_value(const RequestHeaders& headers, const std::string& name) {
    const auto values = headers.values(name);
    return values.empty() ? std::string_view() : values.front();
}

bool origins_are_loopback(const RequestHeaders& headers) {
    return std::ranges::all_of(headers.values("Origin"), is_loopback_origin);
}

}  // namespace wim_dax::http_api
