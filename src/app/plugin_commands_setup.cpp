/*
 * Gathers the services behind the plugin commands and registers the commands with them. Each
 * service is taken from the app's managed state or replaced by a fallback at this moment, so
 * plugins have to register theirs before register_app_plugin_commands runs. Window dragging is the
 * exception: it is always handled by the adapter here, which passes the request to the main
 * thread.
 */
#include "app/plugin_commands_setup.h"

#include "commands/plugins/plugin_commands.h"
#include "platform/dialogs/headless_dialogs.h"

namespace wim_dax::app {
namespace {

// Drags run on the main thread, where the windows live.
class MainThreadDragging final : public commands::plugins::WindowDragging {
public:
    explicit MainThreadDragging(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    std::expected<void, std::string> start_dragging(std::string_view window) override {
        const auto app = app_.lock();
        if (!app) {
            return std::unexpected(std::string("The application has ended."));
        }
        // The label is copied because the view may no longer be valid when the task runs, and the
        // app is locked again because it may have ended by then. The result tells about handing
        // over the task, not whether the drag began.
        return app->run_on_main_thread([weak = app_, label = std::string(window)] {
            if (const auto app = weak.lock()) {
                (void)app->windows().start_dragging(label);
            }
        });
    }

private:
    std::weak_ptr<shell::App> app_;
};

// The registered service, or the headless form when a plugin did not register one.
template <typename Service, typename Fallback, typename... Args>
std::shared_ptr<Service> service_or(shell::App& app, Args&&... args) {
    // The arguments serve only the fallback's constructor and are ignored when a service is
    // registered.
    if (auto service = app.try_state<Service>()) {
        return service;
    }
    return std::make_shared<Fallback>(std::forward<Args>(args)...);
}

// The allowed "url" entries of the "opener" grant; without such a grant the list is empty.
std::vector<std::string> url_scope(shell::App& app) {
    const auto table = app.authority().table();
    const auto opener = table.global_scopes.find("opener");
    return opener == table.global_scopes.end() ? std::vector<std::string>{}
                                               : shell::scope_strings(opener->second.allow, "url");
}

}  // namespace

std::expected<void, std::string> register_app_plugin_commands(
    const shell::AppHandle& app, platform::CommandDispatcher& dispatcher) {
    const std::weak_ptr<shell::App> weak = app;
    return commands::plugins::register_plugin_commands(
        dispatcher,
        {.app_name = app->context().config.product_name,
         .app_version = app->context().config.version,
         .dialogs = service_or<dialogs::Dialogs, dialogs::HeadlessDialogs>(*app),
         .opener = service_or<opener::Opener, opener::HeadlessOpener>(*app),
         .url_scope = url_scope(*app),
         .process =
             service_or<process_control::ProcessControl, process_control::ShellProcessControl>(
                 *app,
                 [weak](int code) {
                     // A weak pointer keeps the exit callback from owning the app; once the app is
                     // gone, the call does nothing.
                     if (const auto app = weak.lock()) {
                         app->exit(code);
                     }
                 }),
         .files = service_or<file_access::FileAccess, file_access::HeadlessFileAccess>(*app),
         .windows = std::make_shared<MainThreadDragging>(weak),
         .updater = service_or<updater::Updater, updater::NoUpdateEndpoint>(*app)});
}

}  // namespace wim_dax::app
