#pragma once

// The pattern of the heavy commands: a fresh detached thread with a 64 MiB stack runs the body
// and hands its one answer back to the waiting command.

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

// The body's answer, or one of the family's texts. A body that throws ends only its thread.
template <typename T>
std::expected<T, std::string> run_on_command_thread(
    const ThreadStarter& start, std::string thread_name, const CommandFamily& family,
    std::function<std::expected<T, std::string>()> body) {
    auto answer = std::make_shared<std::promise<std::expected<T, std::string>>>();
    auto result = answer->get_future();
    auto started = start({.name = std::move(thread_name), .stack_size = kCommandStackSize},
                         [answer, body = std::move(body)]() mutable {
                             auto value = body();
                             answer->set_value(std::move(value));
                         });
    if (!started) {
        return std::unexpected(fmt::format(fmt::runtime(family.thread_failure), started.error()));
    }
    answer.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string(family.stopped));
    }
}

}  // namespace wim_dax::threads
