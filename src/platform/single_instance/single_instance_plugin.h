#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/plugin.h"
#include "platform/single_instance/single_instance.h"

namespace wim_dax::single_instance {

// Delivered on the main thread: the second launch's arguments, working directory and launch time.
using InstanceCallback = std::function<void(const shell::AppHandle&, const InstanceRequest&)>;

// The status a launch that is not the running instance ends with: 0 when the running one took
// its request; 1, said on standard error, when it refused it.
int second_launch_status(ClaimOutcome outcome);

// Makes this process the running instance, or hands `own_request` to the running one and ends
// this process: with status 0 when it took the request, with 1 when it refused it. When no
// single-instance check is possible, the application starts all the same (with a warning).
class SingleInstancePlugin final : public shell::Plugin {
public:
    SingleInstancePlugin(SingleInstanceOptions options, InstanceRequest own_request,
                         InstanceCallback callback);

    std::string_view name() const override { return "single-instance"; }
    std::expected<shell::PluginStart, std::string> initialize(shell::App& app) override;
    void shutdown() override { server_.reset(); }

private:
    SingleInstanceOptions options_;
    InstanceRequest own_request_;
    InstanceCallback callback_;
    std::unique_ptr<InstanceServer> server_;
};

}  // namespace wim_dax::single_instance
