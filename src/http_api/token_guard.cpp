#include "http_api/token_guard.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/secrets/loopback_token.h"
#include "http_api/library_headers.h"
#include "http_api/loopback_names.h"
#include "http_api/route_state.h"
#include "platform/log/log.h"
#include "platform/secrets/secret_compare.h"
#include "platform/text/trim.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"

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

// One request shows one token: each header that carries it does so once, and when both carry
// one they must both be right. An Authorization of another scheme carries none of ours.
bool accepted(const RequestHeaders& headers, std::string_view token) {
    const auto named = headers.values(kTokenHeaderName);
    const auto authorizations = headers.values(kAuthorization);
    if (named.size() > 1 || authorizations.size() > 1) {
        return false;
    }
    std::vector<std::string> shown(named.begin(), named.end());
    for (const std::string_view value : authorizations) {
        if (!is_plain_header_value(value)) {
            return false;
        }
        if (const auto bearer = core::parse_bearer_token(value)) {
            shown.push_back(std::move(*bearer));
        }
    }
    return !shown.empty() && std::ranges::all_of(shown, [token](const std::string& value) {
        return is_plain_header_value(value) && presents(value, token);
    });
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
    return !trimmed.empty() && accepted(LibraryHeaders(raw_header_fields(header)), trimmed);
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
