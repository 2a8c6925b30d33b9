#pragma once

// The check every guarded route makes first: the caller must present the local API token.

#include <expected>
#include <string>

#include "core/secrets/loopback_token.h"

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kTokenHeader = "x-wim-dax-api-token";

// The stored token, made on first need; a token that an older settings store held and the
// secret store could not take at load is moved over first, and forgotten once it is stored.
std::expected<std::string, std::string> loopback_token_taking_over(
    core::LoopbackToken& loopback, settings::SettingsService* settings);

// Accepts the token in `x-wim-dax-api-token` or as "Authorization: bearer <token>"; anything
// else is the 401 refusal, which the route returns unchanged.
std::expected<void, ApiResponse> check_token(const ApiRequest& request);

// Looks the token up ahead of any request, as the server starts: the header gate reads only
// the cached token, so without this the first request showing it would be taken for a
// token-less one, with the token-less answer deadline. A failed lookup is logged and tried again
// by the first guarded request.
void cache_token_ahead(const RouteState& state);

// Whether a raw request header, judged well-formed by the header gate, shows the token the
// guard last saw; never waits for the secret store, so a token not yet looked up is not shown.
bool header_shows_cached_token(std::string_view header, const RouteState& state);

}  // namespace wim_dax::http_api
