#include "platform/shell/bridge_request.h"

#include <fmt/core.h>

namespace wim_dax::shell {

std::expected<CommandInvocation, std::string> admit_bridge_request(
    const CommandAuthority& authority, const BridgeRequest& request) {
    const auto& message = request.message;
    const auto name = message.is_object() ? message.find("cmd") : message.end();
    if (name == message.end() || !name->is_string() || name->get<std::string>().empty()) {
        return std::unexpected(
            std::string("The command call is malformed: it needs a command name in `cmd`."));
    }
    CommandInvocation invocation{name->get<std::string>(), nlohmann::json::object(),
                                 request.window};
    if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object()) {
            return std::unexpected(fmt::format(
                "The call of {} is malformed: its `args` must be an object.", invocation.command));
        }
        invocation.arguments = *args;
    }
    if (const auto channel = message.find("channel"); channel != message.end()) {
        if (!channel->is_string() && !channel->is_number_integer()) {
            return std::unexpected(fmt::format(
                "The call of {} is malformed: its `channel` must be a name or a number.",
                invocation.command));
        }
        if (!request.channel_sender) {
            return std::unexpected(fmt::format(
                "The call of {} names a channel, but window '{}' cannot receive its messages.",
                invocation.command, request.window));
        }
        invocation.channel =
            std::make_shared<platform::CommandChannel>(*channel, request.channel_sender);
    }
    if (!request.page_trusted) {
        return std::unexpected(fmt::format(
            "Command {} was refused: the page in window '{}' was not served by Wim Dax.",
            invocation.command, request.window));
    }
    if (!authority.allows(invocation.command, request.window, url_origin(request.page_url))) {
        return std::unexpected(fmt::format("Command {} not allowed by ACL", invocation.command));
    }
    return invocation;
}

nlohmann::ordered_json bridge_answer(const CommandResult& result) {
    if (result) {
        return {{"status", "ok"}, {"data", *result}};
    }
    return {{"status", "error"}, {"error", result.error()}};
}

}  // namespace wim_dax::shell
