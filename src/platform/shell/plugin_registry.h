#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/plugin.h"

namespace wim_dax::shell {

class PluginRegistry {
public:
    void add(std::unique_ptr<Plugin> plugin);

    // In registration order.
    std::vector<std::string_view> names() const;

    // Starts the plugins in registration order, up to the first that fails ("The {} plugin
    // failed to start: {}") or ends the process.
    std::expected<PluginStart, std::string> initialize_all(App& app);

    // Stops the started plugins, the last started first.
    void shutdown_all();

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::size_t started_ = 0;
};

}  // namespace wim_dax::shell
