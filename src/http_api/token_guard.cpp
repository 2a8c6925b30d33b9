#include "http_api/token_guard.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/secrets/loopback_token.h"
#include "http_api/library_headers.h"
#include "http_api/loopback_names.h"
#include "http_api/route_state.h"
#include "platform/log/log.h"
#include "platform/secrets/secret_compare.h"
#include "platform/text/trim.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {
namespace {

constexpr const char* kLogTarget = "http_api";

std::string current_token(const RouteState& state) {
    const auto loopback = state.token();
    if (!loopback) {
        return {};  // the application is shutting down
    }
    if (auto cached = loopback->cached()) {
        return *cached;
    }
    auto token = loopback_token_taking_over(*loopback, state.settings().get());
    if (!token) {
        log::warn(kLogTarget, "Local API token unavailable: {}", token.error());
        return {};
    }
    return *token;
}

bool presents(std::string_view value, std::string_view token) {
    return secrets::same_secret(text::trim_ascii(value), token);
}

const std::string kTokenHeaderName(kTokenHeader);
const std::string kAuthorization = "Authorization";

bool accepted(const RequestHeaders& headers, std::string_view token) {
    for (const std::string_view value : headers.values(kTokenHeaderName)) {
        if (is_plain_header_value(value) && presents(value, token)) {
            return true;
        }
    }
    for (const std::string_view value : headers.values(kAuthorization)) {
        if (!is_plain_header_value(value)) {
            continue;
        }
        if (const auto bearer = core::parse_bearer_token(value);
            bearer && presents(*bearer, token)) {
            return true;
        }
    }
    return false;
}

// The header lines as the library reads them: the name up to the colon, the value trimmed of
// spaces and tabs.
httplib::Headers header_lines(std::string_view header) {
    httplib::Headers headers;
    std::size_t start = header.find("\r\n");
    while (start != std::string_view::npos) {
        start += 2;
        const std::size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos || end == start) {
            break;
        }
        const std::string_view line = header.substr(start, end - start);
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
            value.remove_suffix(value.size() - (value.find_last_not_of(" \t") + 1));
            headers.emplace(std::string(line.substr(0, colon)), std::string(value));
        }
        start = end;
    }
    return headers;
}

}  // namespace

void cache_token_ahead(const RouteState& state) {
    (void)current_token(state);
}

bool header_shows_cached_token(std::string_view header, const RouteState& state) {
    const auto loopback = state.token();
    const auto token = loopback ? loopback->cached() : std::nullopt;
    if (!token) {
        return false;
    }
    const std::string_view trimmed = text::trim_ascii(*token);
    return !trimmed.empty() && accepted(LibraryHeaders(header_lines(header)), trimmed);
}

std::expected<std::string, std::string> loopback_token_taking_over(
    core::LoopbackToken& loopback, settings::SettingsService* settings) {
    // A token an older store held, which the secret store could not take when the settings
    // were loaded: handed over now, so that scripts holding it keep working.
    std::optional<std::string> legacy;
    if (settings != nullptr) {
        legacy = settings->unmigrated_api_token();
    }
    auto token = loopback.get_or_create(legacy);
    // Only now does the secret store hold a token: a failing store keeps the only copy.
    if (token && legacy) {
        settings->forget_unmigrated_api_token();
    }
    return token;
}

std::expected<void, ApiResponse> check_token(const ApiRequest& request) {
    // A page of another site is refused before any token is looked at.
    if (!origins_are_loopback(request.headers)) {
        return std::unexpected(
            api_error(403, "Requests with a non-loopback Origin are not allowed."));
    }
    const std::string token = current_token(request.state);
    const std::string_view trimmed = text::trim_ascii(token);
    if (!trimmed.empty() && accepted(request.headers, trimmed)) {
        return {};
    }
    return std::unexpected(api_error(401, "missing or invalid " + std::string(kTokenHeader)));
}

}  // namespace wim_dax::http_api
