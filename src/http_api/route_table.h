#pragma once

// Every method and path the local interface serves, in the order they are matched.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "http_api/api_request.h"
#include "http_api/api_response.h"

namespace wim_dax::http_api {

enum class Method { Get, Post };

// Bodies of JSON commands are small; only rows that take audio or whole documents read more.
inline constexpr std::size_t kCommandBodyLimit = 1'048'576;
inline constexpr std::size_t kUploadBodyLimit = 134'217'728;

// A row's own code; none while the row belongs to a later part of the interface. The dispatch
// has checked the Origin and token of a guarded row from the headers before the body is read;
// the row checks the token again after decoding its body.
using RouteHandler = ApiResponse (*)(const ApiRequest&);

struct RouteRow {
    Method method;
    std::string_view path;
    RouteHandler handler = nullptr;
    bool guarded = true;     // demands the local API token
    bool json_body = false;  // a body of another type is refused before it is read
    // The route reads the multipart body itself, as raw bytes; one past the limit is refused
    // before it, as every row's is.
    bool multipart_body = false;
    std::size_t body_limit = kCommandBodyLimit;
    // A POST that reads no body may come without one, and without saying its length.
    bool reads_body = true;
    // The refusal of a guarded request from a page of another site.
    std::string_view foreign_origin_error = "Requests with a non-loopback Origin are not allowed.";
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
