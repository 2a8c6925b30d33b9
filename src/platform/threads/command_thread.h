#pragma once

// The pattern of the heavy commands: a fresh detached thread with a 64 MiB stack runs the body
// and hands its one answer back, to the waiting command or to the reply it was given.
//
// What a command thread may touch: what its body holds by shared pointer or by copy, and, with
// run_on_command_thread only, what its waiting caller holds, since the caller outlives the body.
// A body started with start_on_command_thread that needs more runs in its owner's TaskGroup
// (pass the group's starter), which the owner stops before that goes.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "platform/threads/thread.h"

namespace wim_dax::threads {

inline constexpr std::size_t kCommandStackSize = 64 * 1024 * 1024;

// Starts a detached thread; tests put a failing one in its place.
using ThreadStarter =
    std::function<std::expected<void, std::string>(ThreadOptions, std::function<void()>)>;

// The texts of one family of commands.
struct CommandFamily {
    std::string_view thread_failure;   // "{}": the system's text
    std::string_view runtime_failure;  // "{}": the system's text
    std::string_view stopped;
};

// The one answer of a command thread; one that goes unsent (the body threw, or the thread was
// dropped) sends the family's "stopped" text.
template <typename T>
class CommandAnswer {
public:
    using Send = std::function<void(std::expected<T, std::string>)>;

    CommandAnswer(Send send, std::string_view stopped)
        : send_(std::move(send)), stopped_(stopped) {}
    CommandAnswer(const CommandAnswer&) = delete;
    CommandAnswer& operator=(const CommandAnswer&) = delete;
    ~CommandAnswer() {
        if (!sent_) {
            send_(std::unexpected(std::string(stopped_)));
        }
    }

    void send(std::expected<T, std::string> value) {
        if (!sent_.exchange(true)) {
            send_(std::move(value));
        }
    }

private:
    Send send_;
    std::string_view stopped_;
    std::atomic<bool> sent_{false};
};

// Starts the body and returns: its answer, or one of the family's texts, goes to `send` from
// the thread (or at once when the thread cannot start). A body that throws ends only its thread.
template <typename T>
void start_on_command_thread(const ThreadStarter& start, std::string thread_name,
                             const CommandFamily& family,
                             std::function<std::expected<T, std::string>()> body,
                             typename CommandAnswer<T>::Send send) {
    auto answer = std::make_shared<CommandAnswer<T>>(std::move(send), family.stopped);
    auto started = start({.name = std::move(thread_name), .stack_size = kCommandStackSize},
                         [answer, body = std::move(body)] { answer->send(body()); });
    if (!started) {
        answer->send(
            std::unexpected(fmt::format(fmt::runtime(family.thread_failure), started.error())));
    }
}

// The same, waiting for the answer.
template <typename T>
std::expected<T, std::string> run_on_command_thread(
    const ThreadStarter& start, std::string thread_name, const CommandFamily& family,
    std::function<std::expected<T, std::string>()> body) {
    auto answer = std::make_shared<std::promise<std::expected<T, std::string>>>();
    auto result = answer->get_future();
    start_on_command_thread<T>(
        start, std::move(thread_name), family, std::move(body),
        [answer](std::expected<T, std::string> value) { answer->set_value(std::move(value)); });
    return result.get();
}

}  // namespace wim_dax::threads
