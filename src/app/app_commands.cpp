/*
 * Joins the command dispatcher to the application and to the pages that call it.
 * register_app_commands gives the application commands their services and needs the settings in
 * the application's state. bridge_for reads the dispatcher from that state once, when it is
 * called, so the dispatcher has to be there by then. Its handler admits a request, passes it to
 * the router and sends the answer back. Closures that need the application hold it weakly and
 * check it when they run.
 */
#include "app/app_commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/cancellation.h"
#include "app/main_window.h"
#include "app/portal_routes.h"
#include "app/startup_tasks.h"
#include "command_frame/router/command_router.h"
#include "commands/application/application_commands.h"
#include "platform/log/log.h"
#include "platform/opener/opener.h"
#include "platform/threads/thread.h"
#include "settings/settings_service.h"

namespace wim_dax::app {
namespace {

// Held as long as the application: the commands keep references.
struct ApplicationCommandServices {
    // The two owners stand before `services` because members are destroyed in reverse order: what
    // refers to the settings and the opener goes first.
    std::shared_ptr<settings::SettingsService> settings_owner;
    std::shared_ptr<opener::Opener> opener_owner;
    commands::application::ApplicationServices services;
};

}  // namespace

std::expected<void, std::string> register_app_commands(const shell::AppHandle& app,
                                                       platform::CommandDispatcher& dispatcher) {
    auto settings = app->try_state<settings::SettingsService>();
    if (!settings) {
        return std::unexpected(std::string("The settings are not loaded yet."));
    }
    std::shared_ptr<opener::Opener> opener = app->try_state<opener::Opener>();
    if (!opener) {
        // The services need an opener to refer to even when the application has none. This one is
        // not added to the application's state; settings and commands reach it through the
        // services alone.
        opener = std::make_shared<opener::HeadlessOpener>();
    }
    // The application will own the services, which own these closures. A strong pointer in them
    // would close a cycle, and neither side would ever be freed.
    const std::weak_ptr<shell::App> weak = app;
    auto services = std::make_shared<ApplicationCommandServices>(ApplicationCommandServices{
        .settings_owner = settings,
        .opener_owner = opener,
        .services = {.settings = *settings,
                     .events = app->events(),
                     .opener = *opener,
                     .show_main_window =
                         [weak] {
                             if (const auto app = weak.lock()) {
                                 show_main_window(app);
                             }
                         },
                     .cancel_operation =
                         [weak] {
                             if (const auto app = weak.lock()) {
                                 cancel_current_operation(app);
                             }
                         },
                     .portal_serves =
                         [weak] {
                             const auto app = weak.lock();
                             return app ? portal_serves(*app)
                                        : commands::application::DesktopPortalServes{};
                         }},
    });
    // The local pointer ends with this function, so the application's state is what keeps the
    // services alive for the registered commands. It takes them before any command is registered.
    app->manage(services);
    return commands::application::register_application_commands(dispatcher, services->services);
}

// The handler shares ownership of the dispatcher, so it stays usable after the caller lets go of
// its own pointer.
shell::CommandHandler dispatch_to(std::shared_ptr<platform::CommandDispatcher> dispatcher) {
    return [dispatcher](const shell::CommandInvocation& invocation) {
        return dispatcher->invoke(invocation.command, invocation.window, invocation.arguments);
    };
}

std::shared_ptr<platform::CommandDispatcher> table_dispatcher() {
    return std::make_shared<platform::CommandDispatcher>(
        command_frame::router::command_and_plugin_names());
}

// Call this after the registrations, since it can only report refusals made so far. Several
// refusals are joined by spaces into one error.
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
    // Shared, so that copies of the returned handler use one router.
    auto router = std::make_shared<command_frame::router::CommandRouter>(
        command_frame::router::CommandRouterOptions{
            .handlers = app->try_state<platform::CommandDispatcher>(),
            .spawn_task = [weak](std::function<void()> task) {
                const auto app = weak.lock();
                if (app) {
                    spawn_task(*app, std::move(task));
                }
                // Tells the router whether the application was there to take the task. `app` keeps
                // it alive until the task has been handed over.
                return app != nullptr;
            }});
    return [weak, router](shell::BridgeRequest request, shell::BridgeReply reply) {
        const auto app = weak.lock();
        if (!app) {
            reply(shell::bridge_answer(std::unexpected(std::string("The application has ended."))));
            return;
        }
        // Admission comes before the router, so a refused request reaches no handler and its error
        // is the page's answer.
        auto invocation = shell::admit_bridge_request(app->authority(), request);
        if (!invocation) {
            reply(shell::bridge_answer(std::unexpected(invocation.error())));
            return;
        }
        // Copied because the invocation is moved into the router below, while the name is still
        // needed for the log and for the error when no handler is found. The closure takes its own
        // window and channel for the same reason.
        const std::string name = invocation->command;
        const command_frame::router::ReplyHandle answer(
            name, [reply, name, window = invocation->window,
                   channel = invocation->channel](const platform::CommandResult& result) {
                // The page learns the stream is over before the call settles.
                if (channel) {
                    channel->end();
                }
                log::debug("bridge", "Command {} from window '{}' answered {} (on {})", name,
                           window, result ? "ok" : "with an error: " + result.error(),
                           threads::current_thread_name());
                reply(shell::bridge_answer(result));
            });
        // False means that no handler took the command. The error goes through the same reply
        // handle, so the channel is ended and the answer logged as for any other result.
        if (!router->invoke_handler(std::move(*invocation), answer)) {
            answer.answer(std::unexpected(platform::command_not_found(name)));
        }
    };
}

}  // namespace wim_dax::app
