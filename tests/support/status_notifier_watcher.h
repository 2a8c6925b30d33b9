#pragma once

// The tray host of status_notifier_watcher.c on the session bus that DBUS_SESSION_BUS_ADDRESS
// names. The including target defines WIM_DAX_STATUS_NOTIFIER_WATCHER (see
// tests/support/CMakeLists.txt).

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/background_process.h"
#include "support/build_paths.h"

namespace wim_dax::test {

class StatusNotifierWatcher {
public:
    // A panel shows the items, or the watcher runs with no panel behind it.
    enum class Host { Registered, Missing };

    static std::expected<std::unique_ptr<StatusNotifierWatcher>, std::string> start(
        Host host = Host::Registered) {
        std::vector<std::string> argv{WIM_DAX_STATUS_NOTIFIER_WATCHER};
        if (host == Host::Missing)
            argv.emplace_back("--without-host");
        std::unique_ptr<StatusNotifierWatcher> watcher(new StatusNotifierWatcher(argv));
        if (!watcher->process_.wait_for_output("ready\n", std::chrono::seconds(60)))
            return std::unexpected("The tray watcher did not take its name: " +
                                   watcher->process_.output());
        return watcher;
    }

    // Whether a tray item registered within `limit`.
    bool item_registered(std::chrono::milliseconds limit) const {
        return process_.wait_for_output("item ", limit);
    }

    // The bus name and object path of the first item that registered; empty before one did.
    std::pair<std::string, std::string> first_item() const {
        const std::string output = process_.output();
        const auto at = output.find("item ");
        if (at == std::string::npos)
            return {};
        const auto line = output.substr(at + 5, output.find('\n', at) - at - 5);
        const auto space = line.find(' ');
        return {line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)};
    }

private:
    explicit StatusNotifierWatcher(const std::vector<std::string>& argv) : process_(argv) {}

    BackgroundProcess process_;
};

}  // namespace wim_dax::test
