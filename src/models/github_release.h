#pragma once

// One GET that may start at a byte offset, with a second way to private GitHub release assets:
// a 403 or 404 of a release download address is retried through the REST API with the user's
// GitHub token.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"

namespace wim_dax::models {

struct RangedGet {
    std::optional<std::uint64_t> start_offset;
    http::CancelToken cancel;
    // Sent as If-Range with a range: a server whose file changed answers 200 with all of it.
    std::optional<std::string> if_range;
};

// A transport failure is the sentence of a request that got no answer: the host and the
// transport's own words, once each.
std::expected<http::Response, std::string> send_ranged_get(const http::Client& client,
                                                           std::string_view url,
                                                           const RangedGet& options,
                                                           const std::optional<std::string>& token);

std::optional<std::string> resolve_github_token();

std::expected<http::Response, std::string> get_with_github_release_fallback(
    const http::Client& client, std::string_view url, const RangedGet& options);

// The User-Agent of every download request.
inline constexpr std::string_view kDownloadUserAgent = "Wim-Dax";

}  // namespace wim_dax::models
