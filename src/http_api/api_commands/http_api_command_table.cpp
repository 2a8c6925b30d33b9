#include "http_api/api_commands/http_api_command_table.h"

#include "command_frame/settings_frame/command_table.h"

namespace wim_dax::http_api::api_commands {

namespace {

namespace frame = command_frame::settings_frame;

nlohmann::ordered_json status_json(const HttpApiStatus& status) {
    return wim_dax::http_api::to_json(status);
}

}  // namespace

std::expected<void, std::string> register_http_api_commands(platform::CommandDispatcher& dispatcher,
                                                            HttpApiCommandContext context) {
    frame::CommandTable table;
    table.emplace_back(
        "set_http_api_enabled",
        frame::one_argument<bool>("set_http_api_enabled", "enabled", [context](bool enabled) {
            return set_http_api_enabled(context, enabled);
        }));
    table.emplace_back("set_http_api_port",
                       frame::one_argument<std::uint16_t>(
                           "set_http_api_port", "port", [context](std::uint16_t port) {
                               return set_http_api_port(context, port);
                           }));
    table.emplace_back("get_http_api_status", [context](const platform::CommandCall&) {
        return frame::command_answer(get_http_api_status(context), status_json);
    });
    table.emplace_back("reveal_http_api_token",
                       frame::no_argument([context] { return reveal_http_api_token(context); }));
    table.emplace_back("rotate_http_api_token", [context](const platform::CommandCall&) {
        return frame::command_answer(rotate_http_api_token(context), status_json);
    });
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::http_api::api_commands
