#pragma once

// A request as a route sees it: its headers and, for POST rows, its whole body.

#include <httplib.h>

#include <string>
#include <string_view>

namespace wim_dax::http_api {

class RouteState;

struct ApiRequest {
    std::string_view method;
    std::string_view path;
    const httplib::Headers& headers;
    const std::string& body;
    RouteState& state;
};

}  // namespace wim_dax::http_api
