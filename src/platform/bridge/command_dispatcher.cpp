#include "platform/bridge/command_dispatcher.h"

#include <exception>

namespace wim_dax::platform {

std::expected<void, std::string> CommandDispatcher::add(std::string name, CommandHandler handler) {
    std::lock_guard lock(mutex_);
    if (handlers_.contains(name)) {
        return std::unexpected("The command " + name + " is registered already.");
    }
    handlers_.emplace(std::move(name), std::move(handler));
    return {};
}

CommandResult CommandDispatcher::invoke(std::string_view name, std::string_view window,
                                        const nlohmann::json& arguments) const {
    CommandHandler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = handlers_.find(name);
        if (found == handlers_.end()) {
            return std::unexpected("Unknown command: " + std::string(name));
        }
        handler = found->second;
    }
    try {
        return handler(CommandCall{window, arguments});
    } catch (const std::exception& error) {
        return std::unexpected("The command " + std::string(name) + " failed: " + error.what());
    }
}

bool CommandDispatcher::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(name);
}

}  // namespace wim_dax::platform
