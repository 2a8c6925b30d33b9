#pragma once

// The HTTP client of one language-model request: the product's identifying headers, the
// provider's key header, and no proxy or redirects for providers on this machine.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "llm/chat_call.h"
#include "platform/http/http_client.h"
#include "settings/settings_normalization.h"
#include "settings/settings_types.h"

namespace wim_dax::llm {

// The product's web page, sent in `referer` and `user-agent`.
inline constexpr std::string_view kProductWebPage = "https://wimdax.app";

using settings::is_loopback_base_url;

// The identifying headers besides `user-agent`: the refine requests also name the product in
// `referer` and `X-Title`; the conversation turns send the user agent alone.
enum class LlmIdentity { RefererAndTitle, UserAgentOnly };

// "failed to parse header value": the reason a key cannot stand in a header.
inline constexpr std::string_view kHeaderValueError = "failed to parse header value";

// Control bytes other than the tab, and DEL, cannot stand in a header value.
bool usable_header_value(std::string_view value);

class LlmHttpClient {
public:
    std::expected<http::Response, http::Error> post_json(std::string url, std::string body) const;
    std::expected<http::Response, http::Error> get(std::string url) const;

    const std::vector<http::Header>& headers() const { return headers_; }
    const http::ClientOptions& options() const { return client_.options(); }

private:
    friend std::expected<LlmHttpClient, std::string> build_llm_http_client(
        const settings::PostProcessProvider&, std::string_view, const LlmHttpLimits&, LlmIdentity);
    LlmHttpClient(http::ClientOptions options, std::vector<http::Header> headers)
        : client_(std::move(options)), headers_(std::move(headers)) {}

    http::Client client_;
    std::vector<http::Header> headers_;
};

// A new client for one request. An empty key sends no key; "anthropic" gets `x-api-key` with
// `anthropic-version`, every other provider a bearer token.
std::expected<LlmHttpClient, std::string> build_llm_http_client(
    const settings::PostProcessProvider& provider, std::string_view api_key,
    const LlmHttpLimits& limits = {}, LlmIdentity identity = LlmIdentity::RefererAndTitle);

// Builds the client and posts one chat request: a response with a success status, or the text
// of the client's, the transport's or the status's failure.
std::expected<http::Response, std::string> post_chat_request(
    const settings::PostProcessProvider& provider, std::string_view api_key,
    const LlmHttpLimits& limits, std::string url, std::string body);

// Local providers are reached without a proxy and never redirected.
bool uses_local_transport(const settings::PostProcessProvider& provider);

// The base URL without its trailing slashes.
std::string_view without_trailing_slashes(std::string_view base_url);

// "401 Unauthorized"; "<unknown status code>" stands in for a missing reason phrase.
std::string status_with_reason(int status);

// The body of a failed answer, or `fallback` when it cannot be read.
std::string error_body_or(http::Response& response, std::string_view fallback);

bool is_success(int status);

// A duration with its unit, as "1.5s", "12.25ms" or "830µs".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace wim_dax::llm
