#include "http_api/header_frame.h"

#include <sys/socket.h>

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
            return {.kind = HeaderVerdict::Kind::Whole};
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
