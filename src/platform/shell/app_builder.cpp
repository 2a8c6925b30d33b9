#include "platform/shell/app_builder.h"

namespace wim_dax::shell {

Application::~Application() {
    release();
}

std::expected<int, std::string> Application::run() {
    const AppHandle app = app_;
    auto result = app->loop().run(
        [&]() -> std::expected<void, std::string> {
            if (!setup_) {
                return {};
            }
            auto done = setup_(app);
            if (!done) {
                return std::unexpected("Failed to setup app: " + done.error());
            }
            return {};
        },
        [&](RunEvent& event) {
            if (on_run_event_) {
                on_run_event_(app, event);
            }
        });
    release();
    return result;
}

void Application::release() {
    if (app_) {
        app_->state().clear();
    }
    if (plugins_) {
        plugins_->shutdown_all();
    }
}

AppBuilder& AppBuilder::event_loop(std::shared_ptr<EventLoop> loop) {
    parts_.loop = std::move(loop);
    return *this;
}

AppBuilder& AppBuilder::windows(std::shared_ptr<WindowHost> windows) {
    parts_.windows = std::move(windows);
    return *this;
}

AppBuilder& AppBuilder::events(std::shared_ptr<platform::EventSink> events) {
    parts_.events = std::move(events);
    return *this;
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_->add(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_run_event(AppRunEventHandler handler) {
    on_run_event_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    parts_.commands = std::move(handler);
    return *this;
}

std::expected<Application, std::string> AppBuilder::build(AppContext context) {
    parts_.context = std::move(context);
    Application application;
    application.app_ = App::create(parts_);
    for (const auto& register_state : state_) {
        register_state(*application.app_);
    }
    application.plugins_ = std::move(plugins_);
    plugins_ = std::make_unique<PluginRegistry>();
    application.setup_ = std::move(setup_);
    application.on_run_event_ = std::move(on_run_event_);
    auto started = application.plugins_->initialize_all(*application.app_);
    if (!started) {
        return std::unexpected(started.error());
    }
    application.ended_with_ = started->end_process;
    return application;
}

}  // namespace wim_dax::shell
