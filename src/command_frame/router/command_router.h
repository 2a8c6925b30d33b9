#pragma once

// The one entry of the pages' calls: a call is a command only when its name is exactly a row of
// the command table and its family has registered the handler. Task rows run on the shared
// runtime, several at once; router and delivering-thread rows run in arrival order, one at a
// time, on the "command-bridge" thread. Every call that is a command is answered once.

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "command_frame/router/delivering_thread.h"
#include "command_frame/router/reply_handle.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/command_handler.h"

namespace wim_dax::command_frame::router {

// Runs a task on the shared runtime; false when it could not (the task is then dropped).
using TaskSpawn = std::function<bool(std::function<void()>)>;

struct CommandRouterOptions {
    std::shared_ptr<const platform::CommandDispatcher> handlers;
    TaskSpawn spawn_task;
};

class CommandRouter {
public:
    explicit CommandRouter(CommandRouterOptions options);

    // False, with `reply` untouched, when `invocation` names no row or a row without a handler:
    // the caller answers it. True otherwise: the command answers through `reply`, now or later.
    bool invoke_handler(shell::CommandInvocation invocation, ReplyHandle reply);

private:
    CommandRouterOptions options_;
    DeliveringThread delivering_;
};

// The names of the table's rows, for the application's dispatcher.
std::unordered_set<std::string_view> command_names();
// The same with the plugin commands' rows.
std::unordered_set<std::string_view> command_and_plugin_names();

}  // namespace wim_dax::command_frame::router
