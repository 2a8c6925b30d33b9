#include "http_api/request_dispatch.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "http_api/ascii_case.h"
#include "http_api/body_decoder.h"
#include "http_api/library_headers.h"
#include "http_api/loopback_names.h"
#include "http_api/route_table.h"
#include "http_api/token_guard.h"
#include "platform/log/log.h"

namespace wim_dax::http_api {
namespace {

constexpr const char* kLogTarget = "http_api";

thread_local bool connection_reusable = false;

void write(const ApiResponse& answer, httplib::Response& res) {
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        res.set_header(name, value);
    }
    if (!answer.content_type.empty()) {
        res.set_content(answer.body, answer.content_type.c_str());
    }
}

ApiResponse answer_row(const RouteRow& row, const ApiRequest& request) {
    if (row.handler != nullptr) {
        return row.handler(request);
    }
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    return api_error(503, std::string(request.method) + " " + std::string(request.path) +
                              " is not available in this build yet.");
}

void serve_row(const RouteRow& row, const httplib::Request& req, const std::string& body,
               httplib::Response& res, RouteState& state) {
    const LibraryHeaders headers(req.headers);
    const ApiRequest request{
        .method = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method),
        .path = req.path,
        .headers = headers,
        .body = body,
        .state = state};
    write(answer_row(row, request), res);
}

// As the library decides it: the first Transfer-Encoding value, which it has trimmed of spaces
// and tabs only, is "chunked" in any letter case.
bool is_chunked(const httplib::Request& req) {
    return ascii_lower(req.get_header_value("Transfer-Encoding")) == "chunked";
}

// The body as far as it was read, and the status that refuses it (0 when it was read whole):
// 413 once it grows past the row's limit, 400 when it cannot be read. A declared length was
// already held to the limit; a chunked body is counted here as it arrives.
struct BoundedBody {
    std::string bytes;
    int refusal = 0;
};

BoundedBody read_bounded_body(const httplib::Request& req, const httplib::ContentReader& reader,
                              std::size_t limit) {
    BoundedBody body;
    bool within = true;
    const auto append = [&](const char* data, std::size_t length) {
        within = body.bytes.size() + length <= limit;
        if (within) {
            body.bytes.append(data, length);
        }
        return within;
    };
    // Only a multipart row reads form parts, from the raw bytes (see `hold_form_type`); for
    // the others they are counted and dropped.
    std::size_t form_bytes = 0;
    const auto count_form = [&](const char*, std::size_t length) {
        form_bytes += length;
        within = form_bytes <= limit;
        return within;
    };
    bool read = false;
    if (req.is_multipart_form_data()) {
        read = reader([](const httplib::MultipartFormData&) { return true; }, count_form);
    } else {
        // One buffer of the declared length: growing by appends would hold up to twice the
        // body at its peak. The length was already held to the limit.
        if (!is_chunked(req)) {
            body.bytes.reserve(req.get_header_value<std::uint64_t>("Content-Length"));
        }
        read = reader(append);
    }
    if (!within) {
        body.refusal = 413;
    } else if (!read) {
        body.refusal = 400;
    }
    return body;
}

ApiResponse body_too_large(std::size_t limit) {
    return api_error(413, fmt::format("The request body is larger than the {} bytes this route "
                                      "accepts.",
                                      limit));
}

// A POST body must say how long it is, or come in chunks, so that its end is known without
// waiting for the client to close.
std::optional<ApiResponse> refuse_body_length(const httplib::Request& req, std::size_t limit) {
    if (is_chunked(req)) {
        return std::nullopt;
    }
    if (!req.has_header("Content-Length")) {
        return api_error(411,
                         "A request body needs a Content-Length header or chunked transfer "
                         "encoding.");
    }
    const std::string declared = req.get_header_value("Content-Length");
    if (declared.empty() ||
        !std::ranges::all_of(declared, [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return api_error(400, "The Content-Length header is not a number.");
    }
    if (declared.size() > 19 || std::stoull(declared) > limit) {
        return body_too_large(limit);
    }
    return std::nullopt;
}

// A POST with neither a length nor chunks to a row that reads no body: it has none, and is
// served as a GET is.
bool comes_without_body(const httplib::Request& req, const RouteRow& row) {
    return !row.reads_body && !is_chunked(req) && !req.has_header("Content-Length");
}

// The token and Origin as the row's own code would check them, from the headers alone.
std::optional<ApiResponse> refuse_caller(const httplib::Request& req, const RouteRow& row,
                                         RouteState& state) {
    if (!row.guarded) {
        return std::nullopt;
    }
    const LibraryHeaders headers(req.headers);
    if (!origins_are_loopback(headers)) {
        return api_error(403, row.foreign_origin_error);
    }
    const std::string no_body;
    const ApiRequest request{.method = req.method,
                             .path = req.path,
                             .headers = headers,
                             .body = no_body,
                             .state = state};
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    return std::nullopt;
}

// The library parses a multipart body itself whenever the request declares one; a row that
// reads its parts itself gets the raw bytes by holding the content type under a name no
// client can send (header names never hold a colon) until the body is read.
constexpr const char* kHeldContentType = "wim-dax:content-type";

void move_header(httplib::Request& req, const std::string& from, const std::string& to) {
    while (auto node = req.headers.extract(from)) {
        node.key() = to;
        req.headers.insert(std::move(node));
    }
}

// Answered from the request line and headers; none lets the request go on. Nothing here
// reads the body, so a refused client costs neither a slot nor memory.
std::optional<ApiResponse> refuse_from_headers(const httplib::Request& req,
                                               const RouteLookup& route, RouteState& state) {
    // Which one counts is not for us to guess: a server and a proxy before it could differ,
    // and a request shows one token or none.
    for (const std::string_view name :
         {std::string_view("Content-Length"), std::string_view("Host"),
          std::string_view("Transfer-Encoding"), std::string_view("Authorization"), kTokenHeader}) {
        if (req.headers.count(std::string(name)) > 1) {
            return api_error(400, fmt::format("The request has more than one {} header.", name));
        }
    }
    // The library reads any other coding as no coding at all, and the body by its length.
    if (req.has_header("Transfer-Encoding") && !is_chunked(req)) {
        return api_error(501,
                         "The request's Transfer-Encoding is not chunked, the only coding "
                         "this server reads.");
    }
    // A length beside chunks is how a body is smuggled past a reader that takes the other.
    if (req.has_header("Transfer-Encoding") && req.has_header("Content-Length")) {
        return api_error(400,
                         "The request has both a Transfer-Encoding and a Content-Length header.");
    }
    if (req.has_header("Host") && !is_loopback_host(req.get_header_value("Host"))) {
        return api_error(403, "Requests with a non-loopback Host are not allowed.");
    }
    if (route.row == nullptr) {
        ApiResponse answer{.status = route.allow.empty() ? 404 : 405};
        if (!route.allow.empty()) {
            answer.headers.emplace_back("Allow", route.allow);
        }
        return answer;
    }
    if (auto refusal = refuse_caller(req, *route.row, state)) {
        return refusal;
    }
    if (route.row->json_body && !is_json_content_type(req.get_header_value("Content-Type"))) {
        return not_json_response();
    }
    if (route.row->method == Method::Post && !comes_without_body(req, *route.row)) {
        return refuse_body_length(req, route.row->body_limit);
    }
    return std::nullopt;
}

// The library answers "Connection: close" (and no Keep-Alive) to a request that asked for it;
// one whose body stays unread asks for it here, since what follows it is not a request.
void close_after(const httplib::Request& req) {
    auto& headers = const_cast<httplib::Request&>(req).headers;
    headers.erase("Connection");
    headers.emplace("Connection", "close");
}

// A GET that sends a body leaves it unread: what follows on the connection is not a request.
bool declares_body(const httplib::Request& req) {
    return is_chunked(req) || req.get_header_value<std::uint64_t>("Content-Length") > 0;
}

httplib::Server::HandlerResponse pre_route(const httplib::Request& req, httplib::Response& res,
                                           RouteState& state, RequestSlots& slots) {
    slots.release_this_thread();
    connection_reusable = false;
    const RouteLookup route = find_route(req.method, req.path);
    auto refusal = refuse_from_headers(req, route, state);
    if (!refusal && route.row->guarded && !slots.take_for_this_thread()) {
        refusal = api_error(503, kBusyMessage);
    }
    if (refusal) {
        write(*refusal, res);
        return httplib::Server::HandlerResponse::Handled;
    }
    // A JSON answer is always whole: a Range header never makes it partial.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (route.row->multipart_body) {
        move_header(const_cast<httplib::Request&>(req), "Content-Type", kHeldContentType);
    }
    if (route.row->method == Method::Post && !comes_without_body(req, *route.row)) {
        return httplib::Server::HandlerResponse::Unhandled;  // the body is read first
    }
    connection_reusable = !declares_body(req);
    if (!connection_reusable) {
        close_after(req);
    }
    serve_row(*route.row, req, req.body, res, state);
    slots.release_this_thread();
    return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

void install_dispatch(httplib::Server& server, RouteState& state, RequestSlots& slots) {
    server.set_payload_max_length(kUploadBodyLimit);
    // A client that waits before sending its body learns at once whether it would be read.
    server.set_expect_100_continue_handler(
        [&state](const httplib::Request& req, httplib::Response& res) {
            connection_reusable = false;
            if (auto refusal = refuse_from_headers(req, find_route(req.method, req.path), state)) {
                write(*refusal, res);
                return refusal->status;
            }
            return 100;
        });
    server.set_pre_routing_handler(
        [&state, &slots](const httplib::Request& req, httplib::Response& res) {
            return pre_route(req, res, state, slots);
        });
    // Every POST row comes here and reads its body; the row was already found exactly.
    server.Post(".*", [&state, &slots](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
        const RouteLookup route = find_route(req.method, req.path);
        const std::size_t limit = route.row != nullptr ? route.row->body_limit : 0;
        const auto body = read_bounded_body(req, reader, limit);
        if (route.row != nullptr && route.row->multipart_body) {
            move_header(const_cast<httplib::Request&>(req), kHeldContentType, "Content-Type");
        }
        connection_reusable = body.refusal == 0;
        // Past the limit, chunked or declared, the answer is the same for every row.
        if (body.refusal == 413) {
            write(body_too_large(limit), res);
        } else if (body.refusal == 400) {
            write(api_error(400, "The request body was cut short or did not arrive in time."), res);
        } else if (route.row != nullptr) {
            serve_row(*route.row, req, body.bytes, res, state);
        }
        slots.release_this_thread();
    });
    // Every refusal, the library's own included, closes a connection whose request was not
    // read to its end; those of the library get a JSON body too.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [&slots](const httplib::Request& req, httplib::Response& res) {
            slots.release_this_thread();
            if (!connection_reusable) {
                close_after(req);
            }
            if (res.body.empty() && res.status != 404 && res.status != 405) {
                write(api_error(res.status, "The request could not be read."), res);
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    server.set_exception_handler([&slots](const httplib::Request& req, httplib::Response& res,
                                          std::exception_ptr error) {
        slots.release_this_thread();
        connection_reusable = false;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            log::error(kLogTarget, "http_api: {} {} failed: {}", req.method, req.path, e.what());
        } catch (...) {
            log::error(kLogTarget, "http_api: {} {} failed", req.method, req.path);
        }
        res = httplib::Response();
        write(api_error(500, "The local API could not answer this request."), res);
    });
}

bool dispatch_reads_body(std::string_view header, RouteState& state) {
    const std::string_view request_line = header.substr(0, header.find("\r\n"));
    const std::size_t method_end = request_line.find(' ');
    if (method_end == std::string_view::npos) {
        return false;
    }
    const std::string_view target = request_line.substr(method_end + 1);
    httplib::Request req;
    req.method = std::string(request_line.substr(0, method_end));
    req.target = std::string(target.substr(0, target.find(' ')));
    req.path = httplib::detail::decode_url(req.target.substr(0, req.target.find('?')), false);
    req.headers = raw_header_fields(header);
    const RouteLookup route = find_route(req.method, req.path);
    return !refuse_from_headers(req, route, state) && route.row->method == Method::Post &&
           !comes_without_body(req, *route.row);
}

bool take_connection_reuse() {
    return std::exchange(connection_reusable, false);
}

}  // namespace wim_dax::http_api
