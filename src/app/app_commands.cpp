#include "app/app_commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/cancellation.h"
#include "app/startup_tasks.h"
#include "commands/router/command_router.h"
#include "platform/logging/log.h"
#include "platform/threads/thread.h"
#include "settings/settings_service.h"
#include "settings/settings_writer.h"

namespace wim_dax::app {

std::expected<void, std::string> register_app_commands(const shell::AppHandle& app,
                                                       platform::CommandDispatcher& dispatcher) {
    std::weak_ptr<shell::App> weak = app;
    auto added = dispatcher.add(
        "get_app_settings", [weak](const platform::CommandCall&) -> platform::CommandResult {
            const auto app = weak.lock();
            const auto service = app ? app->try_state<settings::SettingsService>() : nullptr;
            if (!service) {
                return std::unexpected(std::string("The settings are not loaded yet."));
            }
            auto value = settings::settings_to_json_value(service->get_settings());
            if (!value) {
                return std::unexpected(value.error());
            }
            return nlohmann::ordered_json(*value);
        });
    if (!added) {
        return added;
    }
    return dispatcher.add("cancel_operation",
                          [weak](const platform::CommandCall&) -> platform::CommandResult {
                              if (const auto app = weak.lock()) {
                                  cancel_current_operation(app);
                              }
                              return nlohmann::ordered_json(nullptr);
                          });
}

shell::CommandHandler dispatch_to(std::shared_ptr<platform::CommandDispatcher> dispatcher) {
    return [dispatcher](const shell::CommandInvocation& invocation) {
        return dispatcher->invoke(invocation.command, invocation.window, invocation.arguments);
    };
}

std::shared_ptr<platform::CommandDispatcher> table_dispatcher() {
    return std::make_shared<platform::CommandDispatcher>(commands::router::command_names());
}

std::expected<void, std::string> check_command_registrations(
    const platform::CommandDispatcher& dispatcher) {
    const auto refused = dispatcher.refusals();
    if (refused.empty()) {
        return {};
    }
    return std::unexpected(fmt::format("{}", fmt::join(refused, " ")));
}

shell::BridgeHandler bridge_for(const shell::AppHandle& app) {
    std::weak_ptr<shell::App> weak = app;
    auto router = std::make_shared<commands::router::CommandRouter>(
        commands::router::CommandRouterOptions{
            .handlers = app->try_state<platform::CommandDispatcher>(),
            .spawn_task = [weak](std::function<void()> task) {
                const auto app = weak.lock();
                if (app) {
                    spawn_task(*app, std::move(task));
                }
                return app != nullptr;
            }});
    return [weak, router](shell::BridgeRequest request, shell::BridgeReply reply) {
        const auto app = weak.lock();
        if (!app) {
            reply(shell::bridge_answer(std::unexpected(std::string("The application has ended."))));
            return;
        }
        auto invocation = shell::admit_bridge_request(app->authority(), request);
        if (!invocation) {
            reply(shell::bridge_answer(std::unexpected(invocation.error())));
            return;
        }
        const std::string name = invocation->command;
        const commands::router::ReplyHandle answer(
            name, [reply, name, window = invocation->window](const platform::CommandResult& result) {
                log::debug("bridge", "Command {} from window '{}' answered {} (on {})", name,
                           window, result ? "ok" : "with an error: " + result.error(),
                           threads::current_thread_name());
                reply(shell::bridge_answer(result));
            });
        if (!router->invoke_handler(std::move(*invocation), answer)) {
            answer.answer(std::unexpected(platform::command_not_found(name)));
        }
    };
}

}  // namespace wim_dax::app
