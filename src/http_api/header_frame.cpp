#include "http_api/header_frame.h"

#include <sys/socket.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "http_api/api_response.h"

namespace wim_dax::http_api {
namespace {

HeaderVerdict refused(int status, std::string_view reason, std::string message) {
    return {.kind = HeaderVerdict::Kind::Refused,
            .refusal = {.status = status, .reason = reason, .message = std::move(message)}};
}

HeaderVerdict line_too_long(bool request_line) {
    if (request_line) {
        return refused(414, "URI Too Long",
                       fmt::format("The request line is longer than {} bytes.", kHeaderLineLimit));
    }
    return refused(431, "Request Header Fields Too Large",
                   fmt::format("A request header line is longer than {} bytes.", kHeaderLineLimit));
}

// RFC 9110's token characters, of which a header name is made.
bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// A header line, without its CRLF, in the one form whose name and value the library reads as
// written: the library would read "Host : x" as a header named "Host " and cut a value at a
// NUL, so such a line could pass a check of the header the route then never sees.
std::optional<HeaderVerdict> refuse_field_line(std::string_view line) {
    const auto bad = [](std::string message) {
        return refused(400, "Bad Request", std::move(message));
    };
    if (line.front() == ' ' || line.front() == '\t') {
        return bad("A request header line is folded onto the line before it.");
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return bad("A request header line has no colon.");
    }
    const std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) {
        return bad("A request header name is followed by white space before its colon.");
    }
    if (name.empty() || !std::ranges::all_of(name, is_name_char)) {
        return bad("A request header name holds a character that is not allowed.");
    }
    if (std::ranges::any_of(line.substr(colon + 1), is_control)) {
        return bad("A request header value holds a control character.");
    }
    return std::nullopt;
}

}  // namespace

HeaderVerdict judge_header(std::string_view received) {
    std::size_t start = 0;
    for (bool request_line = true;; request_line = false) {
        const std::size_t end = received.find('\n', start);
        const std::size_t line_end = end == std::string_view::npos ? received.size() : end + 1;
        if (line_end - start > kHeaderLineLimit) {
            return line_too_long(request_line);
        }
        if (line_end > kHeaderLimit) {
            return refused(
                431, "Request Header Fields Too Large",
                fmt::format("The request header is larger than {} bytes.", kHeaderLimit));
        }
        if (end == std::string_view::npos) {
            return {};
        }
        if (end == start || received[end - 1] != '\r') {
            return refused(400, "Bad Request", "A request header line does not end with CRLF.");
        }
        // The library keeps a CR inside a line as part of the value; HTTP/1.1 asks to refuse it.
        if (received.substr(start, end - 1 - start).find('\r') != std::string_view::npos) {
            return refused(400, "Bad Request", "A request header line holds a bare CR.");
        }
        // An empty request line too: the library refuses it without reading further.
        if (line_end - start == 2) {
            return {.kind = HeaderVerdict::Kind::Whole, .size = line_end};
        }
        if (!request_line) {
            if (auto refusal = refuse_field_line(received.substr(start, end - 1 - start))) {
                return *refusal;
            }
        }
        start = line_end;
    }
}

void send_refusal(int socket, const HeaderRefusal& refusal) {
    const std::string body = api_error(refusal.status, refusal.message).body;
    const std::string answer = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n{}",
        refusal.status, refusal.reason, body.size(), body);
    (void)::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace wim_dax::http_api
