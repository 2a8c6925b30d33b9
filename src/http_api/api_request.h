#pragma once

// A request as a route sees it: its headers and, for POST rows, its whole body.

#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::http_api {

class RouteState;

// A request's headers as the routes read them, with the HTTP library's own form behind it.
class RequestHeaders {
public:
    virtual ~RequestHeaders() = default;
    // Every value sent under `name`, in any letter case, in the order sent.
    virtual std::vector<std::string_view> values(const std::string& name) const = 0;
};

struct ApiRequest {
    std::string_view method;
    std::string_view path;
    const RequestHeaders& headers;
    const std::string& body;
    RouteState& state;
};

// The first value of header `name`, or empty when it is not sent.
std::string_view header_value(const RequestHeaders& headers, const std::string& name);

// No Origin header, or every one names this machine.
bool origins_are_loopback(const RequestHeaders& headers);

}  // namespace wim_dax::http_api
