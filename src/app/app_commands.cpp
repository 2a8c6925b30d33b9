#include "app/app_commands.h"

#include "app/cancellation.h"
#include "app/startup_tasks.h"
#include "platform/logging/log.h"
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

shell::BridgeHandler bridge_for(const shell::AppHandle& app) {
    std::weak_ptr<shell::App> weak = app;
    return [weak](shell::BridgeRequest request, shell::BridgeReply reply) {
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
        spawn_task(*app, [weak, invocation = std::move(*invocation), reply] {
            const auto app = weak.lock();
            const auto result = app ? app->invoke(invocation)
                                    : std::unexpected(std::string("The application has ended."));
            log::debug("bridge", "Command {} from window '{}' answered {}", invocation.command,
                       invocation.window, result ? "ok" : "with an error: " + result.error());
            reply(shell::bridge_answer(result));
        });
    };
}

}  // namespace wim_dax::app
