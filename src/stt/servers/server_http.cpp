/*
 * Sends one request and gathers the streamed body into a single string, with small helpers that
 * build URLs and status messages. An ExchangeError with `answered` false means that no status
 * arrived; true means that reading the body failed or passed the limit.
 */
#include "stt/servers/server_http.h"

#include <fmt/core.h>

namespace wim_dax::stt::servers {

std::expected<ServerAnswer, ExchangeError> exchange(const http::Client& client,
                                                    http::Request request, std::size_t max_body) {
    // Copied because the request is moved away on the next line, while the error text still needs
    // its URL.
    const std::string url = request.url;
    auto response = client.send(std::move(request));
    if (!response) {
        return std::unexpected(ExchangeError{
            false,
            fmt::format("error sending request for url ({}): {}", url, response.error().message)});
    }
    ServerAnswer answer{response->status(), {}};
    while (true) {
        auto chunk = response->next_chunk();
        if (!chunk) {
            return std::unexpected(ExchangeError{true, chunk.error().message});
        }
        if (!*chunk) {
            return answer;
        }
        // Tested before appending, so the body never outgrows the limit: with 10 bytes allowed and
        // 8 held, a chunk of 2 passes and one of 3 fails.
        if (answer.body.size() + (*chunk)->size() > max_body) {
            return std::unexpected(ExchangeError{
                true, fmt::format("the response body is larger than {} bytes", max_body)});
        }
        answer.body += **chunk;
    }
}

std::string status_error(int status, std::string_view url) {
    return fmt::format("HTTP {} for url ({})", http::status_text(status), url);
}

std::string percent_encode(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Keeps bytes above 0x7F positive where char is signed; "é" in UTF-8 gives "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

std::string without_trailing_slashes(std::string_view url) {
    while (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    return std::string(url);
}

}  // namespace wim_dax::stt::servers
