#pragma once

// The reply side of one command call: it takes exactly one answer. Copies share it; when the
// last copy goes without an answer, the call is answered "Command {name} ended without an
// answer.", so a call dropped on the way (a stopped runtime, a thread that ended) still ends.

#include <functional>
#include <memory>
#include <string>

#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::command_frame::router {

class ReplyHandle {
public:
    using Send = std::function<void(const platform::CommandResult&)>;

    ReplyHandle(std::string command, Send send);

    // The first answer goes out; a later one is logged and dropped.
    void answer(const platform::CommandResult& result) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::command_frame::router
