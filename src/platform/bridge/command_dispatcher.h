#pragma once

// The commands the pages call by name. A command takes the JSON arguments of the call and the
// label of the window that made it, and answers JSON data or the text the page shows.

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::platform {

class CommandChannel;

// The arguments are a JSON object as pages send it, or a bytes body (a binary JSON value).
struct CommandCall {
    std::string_view window;
    const nlohmann::json& arguments;
    CommandChannel* channel = nullptr;  // when the page named one for this call
};

// Ordered, so that records reach the page with their members in their own order.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using CommandHandler = std::function<CommandResult(const CommandCall&)>;
// Takes a command's one answer, from any thread.
using CommandReply = std::function<void(CommandResult)>;
// A command that may answer after it returned: it copies what it needs of the call first, so
// that a long command does not hold the thread that called it.
using DeferredCommandHandler = std::function<void(const CommandCall&, CommandReply)>;

class CommandDispatcher {
public:
    // Admits any name: for a family's own tests.
    CommandDispatcher() = default;
    // Admits only `names` (views of text that outlives the dispatcher).
    explicit CommandDispatcher(std::unordered_set<std::string_view> names)
        : admitted_(std::move(names)) {}

    // Fails when a command of that name is there already, or when the name is not admitted;
    // each refusal is also kept for the start-up check.
    std::expected<void, std::string> add(std::string name, CommandHandler handler);
    // The same for a command that answers later; `invoke` and `find` wait for its answer.
    std::expected<void, std::string> add_deferred(std::string name, DeferredCommandHandler handler);

    // "Command {name} not found" for a name nobody added. A handler that throws answers with
    // the reason instead of taking the caller down.
    CommandResult invoke(std::string_view name, std::string_view window,
                         const nlohmann::json& arguments) const;

    // The handler added under `name`, if any.
    std::optional<CommandHandler> find(std::string_view name) const;
    // The handler added under `name` by `add_deferred`, if any.
    std::optional<DeferredCommandHandler> find_deferred(std::string_view name) const;

    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;
    // What `add` refused, in order.
    std::vector<std::string> refusals() const;

private:
    std::optional<std::unordered_set<std::string_view>> admitted_;
    mutable std::mutex mutex_;
    std::map<std::string, CommandHandler, std::less<>> handlers_;
    std::map<std::string, DeferredCommandHandler, std::less<>> deferred_;
    std::vector<std::string> refusals_;
};

// "Command {name} not found".
std::string command_not_found(std::string_view name);

// Runs `handler` for `name`; an exception leaving it is logged and answered
// "Command {name} failed unexpectedly: {error}".
CommandResult run_guarded(const CommandHandler& handler, std::string_view name,
                          const CommandCall& call);
// The same for a deferred handler: an exception leaving it is answered through `reply` (a reply
// that had answered already keeps its first answer).
void run_guarded(const DeferredCommandHandler& handler, std::string_view name,
                 const CommandCall& call, const CommandReply& reply);

}  // namespace wim_dax::platform
