#pragma once

// The pattern of the heavy model commands: a fresh detached thread with a 64 MiB stack runs the
// body and hands its one answer back.

#include <cstddef>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "llm/refine_models/refine_app.h"

namespace wim_dax::llm::refine_models {

inline constexpr std::size_t kCommandStackSize = 64 * 1024 * 1024;

struct CommandFamily {
    std::string_view thread_failure;   // "{}": the system's text
    std::string_view runtime_failure;  // "{}": the system's text
    std::string_view stopped;
};

inline constexpr CommandFamily kOllamaFamily = {
    "Failed to start Ollama command thread: {}", "Failed to start Ollama command runtime: {}",
    "Ollama command thread stopped before returning data."};
inline constexpr CommandFamily kRefineFamily = {
    "Failed to start refine command thread: {}", "Failed to start refine command runtime: {}",
    "Refine command thread stopped before returning data."};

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

}  // namespace wim_dax::llm::refine_models
