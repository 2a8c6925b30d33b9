/*
 * Guards the send callback with a state shared by all copies of a handle, so that one answer goes
 * through it, at the latest when that state is destroyed.
 */
#include "command_frame/router/reply_handle.h"

#include <atomic>

#include <fmt/core.h>

#include "platform/log/log.h"

namespace wim_dax::command_frame::router {

struct ReplyHandle::State {
    std::string command;
    Send send;
    std::atomic<bool> answered{false};

    void answer(const platform::CommandResult& result) {
        // The exchange reads and sets the flag in one step, so of two threads answering at once
        // just one reaches `send`.
        if (answered.exchange(true)) {
            log::warn("bridge", "Command {} answered twice; the later answer was dropped", command);
            return;
        }
        send(result);
    }

    ~State() {
        if (!answered.load()) {
            answer(std::unexpected(fmt::format("Command {} ended without an answer.", command)));
        }
    }
};

ReplyHandle::ReplyHandle(std::string command, Send send)
    : state_(std::make_shared<State>(std::move(command), std::move(send))) {}

void ReplyHandle::answer(const platform::CommandResult& result) const {
    state_->answer(result);
}

}  // namespace wim_dax::command_frame::router
