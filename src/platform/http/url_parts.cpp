/*
 * Takes URLs apart, resolves references and forms origins with libcurl's URL parser. Each public
 * function parses its text into a fresh handle, then reads the parts back as copies that outlive
 * it. Text that the parser rejects gives none.
 */
#include <algorithm>
#include <cctype>

#include <fmt/core.h>

#include "platform/http/curl_handles.h"
#include "platform/http/http_client.h"

namespace wim_dax::http {
namespace {

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    // libcurl allocates the text and leaves it to the caller, so it is owned before the copy is
    // made, which may throw.
    detail::CurlText owned(text);
    return std::string(text);
}

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

detail::UrlHandle parsed(std::string_view text) {
    detail::ensure_curl_initialised();
    detail::UrlHandle url(curl_url());
    // With no flags set, libcurl does not guess a scheme, so "example.org/x" is rejected.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

}  // namespace

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
    const auto url = parsed(base);
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(reference).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return url_part(url.get(), CURLUPART_URL);
}

std::optional<UrlParts> parse_url(std::string_view text) {
    const auto url = parsed(text);
    if (!url) {
        return std::nullopt;
    }
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    auto host = url_part(url.get(), CURLUPART_HOST);
    auto path = url_part(url.get(), CURLUPART_PATH);
    if (!scheme || !host) {
        return std::nullopt;
    }
    // Either part alone is enough, so a URL with a user name and no password counts too.
    const bool credentials = url_part(url.get(), CURLUPART_USER).has_value() ||
                             url_part(url.get(), CURLUPART_PASSWORD).has_value();
    return UrlParts{lower(*scheme), lower(*host), path.value_or("/"), credentials};
}

std::optional<std::string> url_origin(std::string_view text) {
    const auto url = parsed(text);
    if (!url) {
        return std::nullopt;
    }
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    const auto host = url_part(url.get(), CURLUPART_HOST);
    const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) {
        return std::nullopt;
    }
    const std::string lowered = lower(*scheme);
    if (lowered != "http" && lowered != "https") {
        return std::nullopt;
    }
    return fmt::format("{}://{}:{}", lowered, lower(*host), *port);
}

}  // namespace wim_dax::http
