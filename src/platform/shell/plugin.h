#pragma once

// A facility of the shell (dialogs, clipboard, single instance, ...), started in registration
// order while the application is built and stopped in reverse order at its end.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shell/app.h"

namespace wim_dax::shell {

// A plugin's answer to its start: go on building, or end this process with a status (a second
// launch that handed its request to the running instance).
struct PluginStart {
    std::optional<int> end_process;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual std::expected<PluginStart, std::string> initialize(App& app) = 0;
    virtual void shutdown() {}
};

// A plugin whose whole job is to offer one service: it makes the service when it starts and
// registers it as state under its interface type, where the rest of the program finds it.
template <typename Service>
class ServicePlugin final : public Plugin {
public:
    using Factory = std::function<std::shared_ptr<Service>(App&)>;

    ServicePlugin(std::string name, Factory make)
        : name_(std::move(name)), make_(std::move(make)) {}

    std::string_view name() const override { return name_; }
    std::expected<PluginStart, std::string> initialize(App& app) override {
        app.manage<Service>(make_(app));
        return PluginStart{};
    }

private:
    std::string name_;
    Factory make_;
};

template <typename Service>
std::unique_ptr<Plugin> service_plugin(std::string name,
                                       typename ServicePlugin<Service>::Factory make) {
    return std::make_unique<ServicePlugin<Service>>(std::move(name), std::move(make));
}

template <typename Service>
std::unique_ptr<Plugin> service_plugin(std::string name, std::shared_ptr<Service> service) {
    return service_plugin<Service>(std::move(name), [service](App&) { return service; });
}

}  // namespace wim_dax::shell
