#include "http_api/request_dispatch.h"

#include <expected>
#include <string>

#include "http_api/body_decoder.h"
#include "http_api/loopback_names.h"
#include "http_api/route_table.h"
#include "http_api/token_guard.h"
#include "platform/logging/log.h"

namespace wim_dax::http_api {
namespace {

constexpr const char* kLogTarget = "http_api";
constexpr std::string_view kBodyTooLarge =
    "Failed to buffer the request body: length limit exceeded";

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
    const ApiRequest request{
        .method = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method),
        .path = req.path,
        .headers = req.headers,
        .body = body,
        .state = state};
    write(answer_row(row, request), res);
}

// The body as far as it was read, and the status that refuses it (0 when it was read whole):
// 413 once it grows past the limit, 400 when it cannot be read. The library bounds only a
// declared length, so a chunked body is counted here as it arrives.
struct BoundedBody {
    std::string bytes;
    int refusal = 0;
};

BoundedBody read_bounded_body(const httplib::Request& req, const httplib::ContentReader& reader) {
    // A declared length past the limit is refused by the library before any byte is read.
    if (req.get_header_value<std::uint64_t>("Content-Length") > kRequestBodyLimit) {
        return {.refusal = 413};
    }
    BoundedBody body;
    bool within = true;
    const auto append = [&](const char* data, std::size_t length) {
        within = body.bytes.size() + length <= kRequestBodyLimit;
        if (within) {
            body.bytes.append(data, length);
        }
        return within;
    };
    // Only a multipart row reads form parts, from the raw bytes (see `hold_form_type`); for
    // the others they are counted and dropped.
    std::size_t form_bytes = 0;
    const bool read = req.is_multipart_form_data()
                          ? reader([](const httplib::MultipartFormData&) { return true; },
                                   [&](const char*, std::size_t length) {
                                       form_bytes += length;
                                       within = form_bytes <= kRequestBodyLimit;
                                       return within;
                                   })
                          : reader(append);
    if (!within) {
        body.refusal = 413;
    } else if (!read) {
        body.refusal = 400;
    }
    return body;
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

// Answered before routing and before the body is read; none lets the request go on.
std::optional<ApiResponse> refuse_early(const httplib::Request& req, const RouteLookup& route,
                                        RequestSlots& slots) {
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
    if (route.row->json_body && !is_json_content_type(req.get_header_value("Content-Type"))) {
        return not_json_response();
    }
    if (route.row->guarded && !slots.take_for_this_thread()) {
        return api_error(503,
                         "The local API is busy; try again when a running request has "
                         "finished.");
    }
    return std::nullopt;
}

httplib::Server::HandlerResponse pre_route(const httplib::Request& req, httplib::Response& res,
                                           RouteState& state, RequestSlots& slots) {
    slots.release_this_thread();
    const RouteLookup route = find_route(req.method, req.path);
    if (auto refusal = refuse_early(req, route, slots)) {
        write(*refusal, res);
        return httplib::Server::HandlerResponse::Handled;
    }
    // A JSON answer is always whole: a Range header never makes it partial.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (route.row->multipart_body) {
        move_header(const_cast<httplib::Request&>(req), "Content-Type", kHeldContentType);
    }
    if (route.row->method == Method::Post) {
        return httplib::Server::HandlerResponse::Unhandled;  // the body is read first
    }
    serve_row(*route.row, req, req.body, res, state);
    slots.release_this_thread();
    return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

void install_dispatch(httplib::Server& server, RouteState& state, RequestSlots& slots) {
    server.set_payload_max_length(kRequestBodyLimit);
    server.set_pre_routing_handler(
        [&state, &slots](const httplib::Request& req, httplib::Response& res) {
            return pre_route(req, res, state, slots);
        });
    // Every POST row comes here and reads its body; the row was already found exactly.
    server.Post(".*", [&state, &slots](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
        const auto body = read_bounded_body(req, reader);
        const RouteLookup route = find_route(req.method, req.path);
        const bool multipart = route.row != nullptr && route.row->multipart_body;
        if (multipart) {
            move_header(const_cast<httplib::Request&>(req), kHeldContentType, "Content-Type");
        }
        if (body.refusal != 0) {
            res.set_header("Connection", "close");  // the rest of the body is never read
        }
        // A multipart row answers a body cut at the limit itself, after its own checks.
        if (body.refusal != 0 && !(multipart && body.refusal == 413)) {
            res.status = body.refusal;
        } else if (route.row != nullptr) {
            serve_row(*route.row, req, body.bytes, res, state);
        }
        slots.release_this_thread();
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [&slots](const httplib::Request&, httplib::Response& res) {
            slots.release_this_thread();
            if (res.status == 413 && res.body.empty()) {
                res.set_content(std::string(kBodyTooLarge), "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    server.set_exception_handler([&slots](const httplib::Request& req, httplib::Response& res,
                                          std::exception_ptr error) {
        slots.release_this_thread();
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

}  // namespace wim_dax::http_api
