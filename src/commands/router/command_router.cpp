#include "commands/router/command_router.h"

#include <unordered_map>

#include "commands/router/command_rows.h"

namespace wim_dax::commands::router {
namespace {

const std::unordered_map<std::string_view, CommandMode>& modes_by_name() {
    static const auto modes = [] {
        std::unordered_map<std::string_view, CommandMode> index;
        for (const auto& row : command_rows()) {
            index.emplace(row.name, row.mode);
        }
        return index;
    }();
    return modes;
}

void run(const platform::CommandHandler& handler, const shell::CommandInvocation& invocation,
         const ReplyHandle& reply) {
    reply.answer(platform::run_guarded(handler, invocation.command,
                                       {invocation.window, invocation.arguments}));
}

}  // namespace

CommandRouter::CommandRouter(CommandRouterOptions options)
    : options_(std::move(options)), delivering_("command-bridge") {}

bool CommandRouter::invoke_handler(shell::CommandInvocation invocation, ReplyHandle reply) {
    const auto& modes = modes_by_name();
    const auto row = modes.find(invocation.command);
    if (row == modes.end() || !options_.handlers) {
        return false;
    }
    auto handler = options_.handlers->find(invocation.command);
    if (!handler) {
        return false;
    }
    // A job that never runs drops its reply, which then answers that the call ended.
    auto job = [handler = std::move(*handler), invocation = std::move(invocation),
                reply = std::move(reply)] { run(handler, invocation, reply); };
    if (row->second == CommandMode::Task) {
        (void)(options_.spawn_task && options_.spawn_task(std::move(job)));
        return true;
    }
    (void)delivering_.post(std::move(job));
    return true;
}

std::unordered_set<std::string_view> command_names() {
    std::unordered_set<std::string_view> names;
    for (const auto& row : command_rows()) {
        names.insert(row.name);
    }
    return names;
}

}  // namespace wim_dax::commands::router
