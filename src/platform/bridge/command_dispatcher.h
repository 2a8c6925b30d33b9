#pragma once

// The commands the pages call by name. A command takes the JSON arguments of the call and the
// label of the window that made it, and answers JSON data or the text the page shows.

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::platform {

struct CommandCall {
    std::string_view window;
    const nlohmann::json& arguments;
};

// Ordered, so that records reach the page with their members in their own order.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using CommandHandler = std::function<CommandResult(const CommandCall&)>;

class CommandDispatcher {
public:
    // Fails when a command of that name is there already.
    std::expected<void, std::string> add(std::string name, CommandHandler handler);

    // "Unknown command: {name}" for a name nobody added. A handler that throws answers with
    // the reason instead of taking the caller down.
    CommandResult invoke(std::string_view name, std::string_view window,
                         const nlohmann::json& arguments) const;

    bool contains(std::string_view name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace wim_dax::platform
