#pragma once

// A request as a route sees it: its headers and, for POST rows, its whole body.

#include <httplib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "http_api/loopback_names.h"

namespace wim_dax::http_api {

class RouteState;

struct ApiRequest {
    std::string_view method;
    std::string_view path;
    const httplib::Headers& headers;
    const std::string& body;
    RouteState& state;
};

// The first value of header `name`, or empty when it is not sent.
inline std::string_view header_value(const httplib::Headers& headers, const std::string& name) {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string_view() : std::string_view(found->second);
}

// No Origin header, or every one names this machine.
inline bool origins_are_loopback(const httplib::Headers& headers) {
    const auto [first, last] = headers.equal_range("Origin");
    return std::all_of(first, last,
                       [](const auto& header) { return is_loopback_origin(header.second); });
}

}  // namespace wim_dax::http_api
