/*
 * Starts plugins in order and stops them in reverse, with one counter marking how many have
 * started.
 */
#include "platform/shell/plugin_registry.h"

#include <fmt/core.h>

namespace wim_dax::shell {

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
}

std::vector<std::string_view> PluginRegistry::names() const {
    std::vector<std::string_view> names;
    for (const auto& plugin : plugins_) {
        names.push_back(plugin->name());
    }
    return names;
}

std::expected<PluginStart, std::string> PluginRegistry::initialize_all(App& app) {
    for (; started_ < plugins_.size(); ++started_) {
        Plugin& plugin = *plugins_[started_];
        auto start = plugin.initialize(app);
        if (!start) {
            // The failed plugin is not counted, so shutdown_all stops just those before it.
            return std::unexpected(
                fmt::format("The {} plugin failed to start: {}", plugin.name(), start.error()));
        }
        if (start->end_process) {
            // This plugin did start; the return skips the loop's own increment, so it is counted
            // here to be shut down too.
            ++started_;
            return start;
        }
    }
    return PluginStart{};
}

void PluginRegistry::shutdown_all() {
    while (started_ > 0) {
        plugins_[--started_]->shutdown();
    }
}

}  // namespace wim_dax::shell
