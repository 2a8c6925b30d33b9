#include "http_api/api_commands/http_api_commands.h"

#include "command_frame/settings_frame/setting_frame.h"
#include "http_api/token_guard.h"
#include "http_api/token_mask.h"
#include "settings/field/http_api_enabled.h"
#include "settings/field/http_api_port.h"
#include "settings/settings_copy.h"

namespace wim_dax::http_api::api_commands {
namespace {

namespace server = wim_dax::http_api;

HttpApiStatus status_with(const settings::AppSettings& settings, std::string_view token) {
    return {.enabled = settings::field::http_api_enabled(settings),
            .port = settings::field::http_api_port(settings),
            .token = server::mask_token(token),
            .token_available = true};
}

}  // namespace

std::expected<void, std::string> set_http_api_enabled(const HttpApiCommandContext& context,
                                                      bool enabled) {
    if (settings::field::http_api_enabled(context.settings) == enabled) {
        return {};
    }
    auto written = command_frame::settings_frame::update_settings(
        context.settings,
        [enabled](settings::AppSettings& s) { settings::field::http_api_enabled(s) = enabled; });
    if (enabled) {
        server::start_server(context.server, settings::field::http_api_port(context.settings));
    } else {
        server::stop_server(context.server);
    }
    return written;
}

std::expected<void, std::string> set_http_api_port(const HttpApiCommandContext& context,
                                                   std::uint16_t port) {
    if (port == 0) {
        return std::unexpected(std::string("Port must be > 0"));
    }
    auto written = command_frame::settings_frame::update_settings(
        context.settings,
        [port](settings::AppSettings& s) { settings::field::http_api_port(s) = port; });
    if (settings::field::http_api_enabled(context.settings)) {
        server::start_server(context.server, port);
    }
    return written;
}

std::expected<HttpApiStatus, std::string> get_http_api_status(
    const HttpApiCommandContext& context) {
    const auto settings = settings::read_copy(context.settings);
    auto token = reveal_http_api_token(context);
    if (!token) {
        return std::unexpected(token.error());
    }
    return status_with(*settings, *token);
}

std::expected<std::string, std::string> reveal_http_api_token(
    const HttpApiCommandContext& context) {
    return server::loopback_token_taking_over(context.token, &context.settings);
}

std::expected<HttpApiStatus, std::string> rotate_http_api_token(
    const HttpApiCommandContext& context) {
    const auto settings = settings::read_copy(context.settings);
    auto token = context.token.rotate();
    if (!token) {
        return std::unexpected(token.error());
    }
    return status_with(*settings, *token);
}

}  // namespace wim_dax::http_api::api_commands
