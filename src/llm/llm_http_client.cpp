/*
 * Assembles a client for one chat request, sends the request and turns each kind of failure into
 * error text. post_chat_request drives the work: build_llm_http_client gathers the identity
 * headers, takes the key's headers from key_headers and sets the transport options, and the
 * finished client attaches that header list to what it sends. A key that cannot stand in a header
 * ends the call before anything is sent. The helpers below share no state.
 */
#include "llm/llm_http_client.h"

#include <algorithm>

#include <fmt/core.h>

namespace wim_dax::llm {
namespace {

// An empty list and an error mean different things here: without a key the request simply goes out
// unauthenticated, while a key with a forbidden byte stops the client from being built.
std::expected<std::vector<http::Header>, std::string> key_headers(
    const settings::PostProcessProvider& provider, std::string_view api_key) {
    if (api_key.empty()) {
        return std::vector<http::Header>();
    }
    if (provider.id == "anthropic") {
        if (!usable_header_value(api_key)) {
            return std::unexpected(
                fmt::format("Invalid API key header value: {}", kHeaderValueError));
        }
        return std::vector<http::Header>{{"x-api-key", std::string(api_key), true},
                                         {"anthropic-version", "2023-06-01"}};
    }
    // The prefix is plain ASCII, so only the key can make the check fail. Nothing here trims it:
    // "abc" followed by a newline is refused because of the byte 0x0A.
    std::string bearer = fmt::format("Bearer {}", api_key);
    if (!usable_header_value(bearer)) {
        return std::unexpected(
            fmt::format("Invalid authorization header value: {}", kHeaderValueError));
    }
    return std::vector<http::Header>{{"authorization", std::move(bearer), true}};
}

}  // namespace

bool usable_header_value(std::string_view value) {
    return std::ranges::none_of(value, [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20. The cast
        // keeps them usable, so UTF-8 text passes; an empty value passes too.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

std::expected<http::Response, http::Error> LlmHttpClient::post_json(std::string url,
                                                                    std::string body) const {
    // Leaves headers_ as it is, so one client can send several requests with the same identity and
    // key.
    return client_.send(
        {.method = "POST", .url = std::move(url), .headers = headers_, .body = std::move(body)});
}

std::expected<http::Response, http::Error> LlmHttpClient::get(std::string url) const {
    return client_.send({.method = "GET", .url = std::move(url), .headers = headers_});
}

bool uses_local_transport(const settings::PostProcessProvider& provider) {
    // The two ids count as local whatever their base URL says; other providers are judged by the
    // URL alone.
    return provider.id == "wim_dax_local" || provider.id == "apple_intelligence" ||
           is_loopback_base_url(provider.base_url);
}

std::expected<LlmHttpClient, std::string> build_llm_http_client(
    const settings::PostProcessProvider& provider, std::string_view api_key,
    const LlmHttpLimits& limits, LlmIdentity identity) {
    std::vector<http::Header> headers = {
        {"content-type", "application/json"},
        {"user-agent", fmt::format("Wim Dax/1.0 (+{})", kProductWebPage)},
    };
    if (identity == LlmIdentity::RefererAndTitle) {
        // Placed second, which gives the order content-type, referer, user-agent, X-Title and then
        // the key's headers.
        headers.insert(headers.begin() + 1, {"referer", std::string(kProductWebPage)});
        headers.push_back({"X-Title", "Wim Dax"});
    }
    auto keys = key_headers(provider, api_key);
    if (!keys) {
        return std::unexpected(keys.error());
    }
    headers.insert(headers.end(), keys->begin(), keys->end());
    const bool local = uses_local_transport(provider);
    // A proxy on another host would take a loopback address for its own, so local requests must go
    // direct.
    return LlmHttpClient({.connect_timeout = limits.connect_timeout,
                          .follow_redirects = !local,
                          .use_proxy = !local,
                          .stall_timeout = limits.stall_timeout},
                         std::move(headers));
}

std::expected<http::Response, std::string> post_chat_request(
    const settings::PostProcessProvider& provider, std::string_view api_key,
    const LlmHttpLimits& limits, std::string url, std::string body) {
    auto client = build_llm_http_client(provider, api_key, limits);
    if (!client) {
        return std::unexpected(client.error());
    }
    auto response = client->post_json(std::move(url), std::move(body));
    // The limit is cut to whole seconds, so 90.5 s is reported as 90.
    if (!response && response.error().kind == http::ErrorKind::TimedOut) {
        // A model that takes too long: say how long it was given.
        return std::unexpected(fmt::format(
            "HTTP request failed: no answer came within {} s.",
            std::chrono::duration_cast<std::chrono::seconds>(limits.stall_timeout).count()));
    }
    if (!response) {
        return std::unexpected(fmt::format("HTTP request failed: {}", response.error().message));
    }
    // A redirect that was not followed, such as 302, also ends here as a failure. On success the
    // body is left unread for the caller.
    if (!is_success(response->status())) {
        return std::unexpected(fmt::format(
            "API request failed with status {}: {}", status_with_reason(response->status()),
            error_body_or(*response, "Failed to read error response")));
    }
    return std::move(*response);
}

std::string_view without_trailing_slashes(std::string_view base_url) {
    while (base_url.ends_with('/')) {
        base_url.remove_suffix(1);
    }
    return base_url;
}

std::string status_with_reason(int status) {
    return http::status_with_reason(status);
}

std::string error_body_or(http::Response& response, std::string_view fallback) {
    // Reading uses up the response's body, so call this once. A body that reads as empty is
    // returned empty, not replaced by the fallback.
    auto body = response.read_all();
    return body ? std::move(*body) : std::string(fallback);
}

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    const auto count = static_cast<double>(elapsed.count());
    // The largest unit that gives at least 1 is chosen: 830 ns stays "830ns", 2,500 ns becomes
    // "2.5µs" and 999,999 ns is still "999.999µs".
    if (elapsed < std::chrono::microseconds(1)) {
        return fmt::format("{}ns", elapsed.count());
    }
    if (elapsed < std::chrono::milliseconds(1)) {
        return fmt::format("{}µs", count / 1e3);
    }
    if (elapsed < std::chrono::seconds(1)) {
        return fmt::format("{}ms", count / 1e6);
    }
    return fmt::format("{}s", count / 1e9);
}

}  // namespace wim_dax::llm
