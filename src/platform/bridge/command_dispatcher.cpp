#include "platform/bridge/command_dispatcher.h"

#include <exception>

#include <fmt/core.h>

#include "platform/logging/log.h"

namespace wim_dax::platform {

std::string command_not_found(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

CommandResult run_guarded(const CommandHandler& handler, std::string_view name,
                          const CommandCall& call) {
    std::string reason;
    try {
        return handler(call);
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "an unknown exception";
    }
    log::error("bridge", "Command {} failed unexpectedly: {}", name, reason);
    return std::unexpected(fmt::format("Command {} failed unexpectedly: {}", name, reason));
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

bool CommandDispatcher::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(name);
}

std::vector<std::string> CommandDispatcher::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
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
