#include "http_api/api_commands/http_api_command_table.h"

#include "command_frame/settings_frame/command_table.h"

namespace wim_dax::http_api::api_commands {

namespace {

namespace frame = command_frame::settings_frame;
namespace declared = command_frame::declarations;

nlohmann::ordered_json status_json(const HttpApiStatus& status) {
    return wim_dax::http_api::to_json(status);
}

// A declared command of no argument that answers the interface's status.
template <const frame::CommandRow& command, typename Operation>
frame::CommandEntry status_command(Operation operation) {
    static_assert(frame::kDeclaresArguments<command, 0>, "the command declares no argument");
    return frame::declared_entry<command>([operation](const platform::CommandCall&) {
        return frame::command_answer(operation(), status_json);
    });
}

}  // namespace

std::expected<void, std::string> register_http_api_commands(platform::CommandDispatcher& dispatcher,
                                                            HttpApiCommandContext context) {
    frame::CommandTable table;
    table.push_back(frame::one_argument<declared::set_http_api_enabled, bool>(
        [context](bool enabled) { return set_http_api_enabled(context, enabled); }));
    table.push_back(frame::one_argument<declared::set_http_api_port, std::uint16_t>(
        [context](std::uint16_t port) { return set_http_api_port(context, port); }));
    table.push_back(status_command<declared::get_http_api_status>(
        [context] { return get_http_api_status(context); }));
    table.push_back(frame::no_argument<declared::reveal_http_api_token>(
        [context] { return reveal_http_api_token(context); }));
    table.push_back(status_command<declared::rotate_http_api_token>(
        [context] { return rotate_http_api_token(context); }));
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::http_api::api_commands
