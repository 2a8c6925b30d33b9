#pragma once

// Assembles the application: its plugins in their fixed order, the state known before start-up,
// the start-up hook, the run-event handler and the command handler; then builds and runs it.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/app.h"
#include "platform/shell/plugin_registry.h"

namespace wim_dax::shell {

using SetupHook = std::function<std::expected<void, std::string>(const AppHandle&)>;
using AppRunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;

// A built application: its plugins have started; `run` hands the thread to the event loop.
class Application {
public:
    Application(Application&&) = default;
    ~Application();

    const AppHandle& handle() const { return app_; }

    // Set when a plugin ended the start (a second launch handed over): the process status.
    std::optional<int> ended_with() const { return ended_with_; }

    // Runs the setup hook and the event loop; when the loop ends, releases the state and stops
    // the plugins. Fails with "Failed to setup app: {}" when the setup hook fails.
    std::expected<int, std::string> run();

private:
    friend class AppBuilder;
    Application() = default;
    void release();

    AppHandle app_;
    std::unique_ptr<PluginRegistry> plugins_;
    SetupHook setup_;
    AppRunEventHandler on_run_event_;
    std::optional<int> ended_with_;
};

class AppBuilder {
public:
    // The desktop shell plugs its own loop, windows and event delivery in here; the defaults
    // run without a desktop.
    AppBuilder& event_loop(std::shared_ptr<EventLoop> loop);
    AppBuilder& windows(std::shared_ptr<WindowHost> windows);
    AppBuilder& events(std::shared_ptr<platform::EventSink> events);

    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    template <typename T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        state_.push_back([value](App& app) { app.manage<T>(value); });
        return *this;
    }
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_run_event(AppRunEventHandler handler);
    AppBuilder& invoke_handler(CommandHandler handler);

    const PluginRegistry& plugins() const { return *plugins_; }

    // Creates the application with `context`, registers the state and starts the plugins in
    // order. Fails when a plugin fails.
    std::expected<Application, std::string> build(AppContext context);

private:
    App::Parts parts_;
    std::unique_ptr<PluginRegistry> plugins_ = std::make_unique<PluginRegistry>();
    std::vector<std::function<void(App&)>> state_;
    SetupHook setup_;
    AppRunEventHandler on_run_event_;
};

}  // namespace wim_dax::shell
