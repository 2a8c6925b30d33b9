/*
 * Keeps the commands by name and runs them so that an exception becomes an error answer. A
 * deferred command is stored twice: as it is, for callers that can take a late answer, and inside
 * a wrapper that blocks until the answer comes, which is what invoke() and find() use. One mutex
 * guards the tables, but it is held only for lookups and changes, so invoke() runs a handler
 * without it and the handler may use the dispatcher itself.
 */
#include "platform/bridge/command_dispatcher.h"

#include <exception>
#include <future>
#include <memory>

#include <fmt/core.h>

#include "platform/log/log.h"

namespace wim_dax::platform {

std::string command_not_found(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

namespace {

// Rethrowing is the way to reach the exception's type; whatever is not a std::exception, such as a
// thrown int, keeps the reason "an unknown exception".
std::string unexpected_failure(std::string_view name, std::exception_ptr thrown) {
    std::string reason = "an unknown exception";
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
    }
    log::error("bridge", "Command {} failed unexpectedly: {}", name, reason);
    return fmt::format("Command {} failed unexpectedly: {}", name, reason);
}

// What a synchronous caller of a deferred command runs: it waits for the one answer.
CommandHandler waiting_for(std::string name, DeferredCommandHandler handler) {
    return [name = std::move(name),
            handler = std::move(handler)](const CommandCall& call) -> CommandResult {
        struct Answer {
            std::promise<CommandResult> promise;
            std::once_flag once;
        };
        // The reply shares ownership of the promise, since it may be called from another thread
        // after the handler has returned.
        auto answer = std::make_shared<Answer>();
        auto result = answer->promise.get_future();
        handler(call, [answer](CommandResult value) {
            // A second set_value would throw, so later answers are dropped and the first stands.
            std::call_once(answer->once, [&] { answer->promise.set_value(std::move(value)); });
        });
        // Leaves the copies of the reply as the only owners: when the last is destroyed
        // unanswered, the promise breaks and get() throws instead of waiting for good.
        answer.reset();
        try {
            return result.get();
        } catch (const std::future_error&) {
            return std::unexpected(fmt::format("Command {} ended without an answer.", name));
        }
    };
}

}  // namespace

CommandResult run_guarded(const CommandHandler& handler, std::string_view name,
                          const CommandCall& call) {
    try {
        return handler(call);
    } catch (...) {
        return std::unexpected(unexpected_failure(name, std::current_exception()));
    }
}

void run_guarded(const DeferredCommandHandler& handler, std::string_view name,
                 const CommandCall& call, const CommandReply& reply) {
    try {
        handler(call, reply);
    } catch (...) {
        reply(std::unexpected(unexpected_failure(name, std::current_exception())));
    }
}

std::expected<void, std::string> CommandDispatcher::add(std::string name, CommandHandler handler) {
    std::lock_guard lock(mutex_);
    std::string refusal;
    if (admitted_ && !admitted_->contains(name)) {
        refusal = "The command " + name + " is not in the table of commands.";
    } else if (handlers_.contains(name)) {
        refusal = "The command " + name + " is registered already.";
    }
    if (!refusal.empty()) {
        refusals_.push_back(refusal);
        return std::unexpected(std::move(refusal));
    }
    handlers_.emplace(std::move(name), std::move(handler));
    return {};
}

std::expected<void, std::string> CommandDispatcher::add_deferred(std::string name,
                                                                 DeferredCommandHandler handler) {
    // Copies go in here because both are moved below. add() goes first, so a refused name does not
    // reach deferred_, and it must have returned before the lock is taken, as it locks the same
    // non-recursive mutex.
    if (auto added = add(name, waiting_for(name, handler)); !added) {
        return added;
    }
    std::lock_guard lock(mutex_);
    deferred_.emplace(std::move(name), std::move(handler));
    return {};
}

CommandResult CommandDispatcher::invoke(std::string_view name, std::string_view window,
                                        const nlohmann::json& arguments) const {
    const auto handler = find(name);
    if (!handler) {
        return std::unexpected(command_not_found(name));
    }
    return run_guarded(*handler, name, CommandCall{window, arguments});
}

std::optional<CommandHandler> CommandDispatcher::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(name);
    if (found == handlers_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<DeferredCommandHandler> CommandDispatcher::find_deferred(
    std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = deferred_.find(name);
    if (found == deferred_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CommandDispatcher::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(name);
}

std::vector<std::string> CommandDispatcher::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // The map is ordered, so the names come out sorted.
    for (const auto& [name, handler] : handlers_) {
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> CommandDispatcher::refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
}

}  // namespace wim_dax::platform
