/*
 * Turns a page call into a job. `invoke_handler` looks the command name up in the row table and in
 * the registered handlers, wraps handler, invocation and reply in one closure, and hands it to the
 * task runtime or the delivering thread by the row's mode. The two `run` overloads hide from that
 * closure whether a handler returns its result or answers through a callback.
 */
#include "command_frame/router/command_router.h"

#include "command_frame/router/command_rows.h"

namespace wim_dax::command_frame::router {
namespace {

// The channel pointer is borrowed from `invocation`, which therefore has to outlive the handler's
// use of the call.
platform::CommandCall call_of(const shell::CommandInvocation& invocation) {
    return {invocation.window, invocation.arguments, invocation.channel.get()};
}

void run(const platform::CommandHandler& handler, const shell::CommandInvocation& invocation,
         const ReplyHandle& reply) {
    reply.answer(platform::run_guarded(handler, invocation.command, call_of(invocation)));
}

// The handler returns once it has handed the reply on; the answer may come later.
void run(const platform::DeferredCommandHandler& handler,
         const shell::CommandInvocation& invocation, const ReplyHandle& reply) {
    platform::run_guarded(handler, invocation.command, call_of(invocation),
                          [reply](const platform::CommandResult& result) { reply.answer(result); });
}

template <typename Handler>
std::function<void()> job_of(Handler handler, shell::CommandInvocation invocation,
                             ReplyHandle reply) {
    // A job that never runs drops its reply, which then answers that the call ended.
    return [handler = std::move(handler), invocation = std::move(invocation),
            reply = std::move(reply)] { run(handler, invocation, reply); };
}

}  // namespace

CommandRouter::CommandRouter(CommandRouterOptions options)
    : options_(std::move(options)), delivering_("command-bridge") {}

bool CommandRouter::invoke_handler(shell::CommandInvocation invocation, ReplyHandle reply) {
    const CommandRow* row = find_command_row(invocation.command);
    if (row == nullptr || !options_.handlers) {
        return false;
    }
    std::function<void()> job;
    // Deferred handlers are asked for first, so a name registered in both ways runs as deferred.
    if (auto deferred = options_.handlers->find_deferred(invocation.command)) {
        job = job_of(std::move(*deferred), std::move(invocation), std::move(reply));
    } else if (auto handler = options_.handlers->find(invocation.command)) {
        job = job_of(std::move(*handler), std::move(invocation), std::move(reply));
    } else {
        return false;
    }
    // `invocation` has been moved from by now; `row` stays valid because it points into the static
    // tables.
    if (row->mode == CommandMode::Task) {
        (void)(options_.spawn_task && options_.spawn_task(std::move(job)));
        // Still true when the job could not be spawned: the dropped job's reply sends the answer,
        // and a false here would make the caller answer too.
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

std::unordered_set<std::string_view> command_and_plugin_names() {
    auto names = command_names();
    for (const auto& row : plugin_command_rows()) {
        names.insert(row.name);
    }
    return names;
}

}  // namespace wim_dax::command_frame::router
