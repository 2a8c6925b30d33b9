#pragma once

// Every method and path the local interface serves, in the order they are matched.

#include <span>
#include <string>
#include <string_view>

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

enum class Method { Get, Post };

// A row's own code, which checks the token itself (after decoding its body); none while the
// row belongs to a later part of the interface.
using RouteHandler = ApiResponse (*)(const ApiRequest&);

struct RouteRow {
    Method method;
    std::string_view path;
    RouteHandler handler = nullptr;
    bool guarded = true;     // demands the local API token
    bool json_body = false;  // a body of another type is refused before it is read
    // The route reads the multipart body itself, as raw bytes; one that runs past the limit
    // reaches it cut short.
    bool multipart_body = false;
};

std::span<const RouteRow> route_table();

// What a request line finds: its row, or none with the path's methods ("GET, HEAD, POST"
// order) for an answer of 405; none with no methods is a path the table lacks. HEAD finds
// the GET row.
struct RouteLookup {
    const RouteRow* row = nullptr;
    std::string allow;
};
RouteLookup find_route(std::string_view method, std::string_view path);

}  // namespace wim_dax::http_api
