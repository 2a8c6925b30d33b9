/*
 * Ties the single-instance claim to the application's start: initialize either keeps the server
 * that receives later launches or asks the shell to end this process. Requests reach the server's
 * handler first and are then posted to the main thread, where the callback runs.
 */
#include "platform/single_instance/single_instance_plugin.h"

#include <cstdio>

#include <fmt/ranges.h>

#include "platform/log/log.h"

namespace wim_dax::single_instance {
namespace {

constexpr std::string_view kLogTarget = "single_instance";

}  // namespace

int second_launch_status(ClaimOutcome outcome) {
    if (outcome != ClaimOutcome::Refused) {
        return 0;
    }
    std::fputs(
        "Wim Dax is already running, and the running instance did not take this "
        "launch's request.\n",
        stderr);
    return 1;
}

SingleInstancePlugin::SingleInstancePlugin(SingleInstanceOptions options,
                                           InstanceRequest own_request, InstanceCallback callback)
    : options_(std::move(options)),
      own_request_(std::move(own_request)),
      callback_(std::move(callback)) {}

std::expected<shell::PluginStart, std::string> SingleInstancePlugin::initialize(shell::App& app) {
    std::weak_ptr<shell::App> weak_app = app.handle();
    // The server, owned by this plugin, keeps this handler, so it holds the application weakly and
    // does not prolong its life.
    auto deliver = [weak_app, callback = callback_](InstanceRequest request) {
        const auto app = weak_app.lock();
        if (!app) {
            return;
        }
        log::debug(kLogTarget, "A second launch asks for {}", fmt::join(request.args, " "));
        // The posted task holds a strong reference, so the application stays alive until the
        // callback has run or the task is discarded.
        auto posted = app->run_on_main_thread([app, callback, request = std::move(request)] {
            log::debug(kLogTarget, "Handling the request of a second launch");
            callback(app, request);
        });
        if (!posted) {
            log::warn(kLogTarget, "A second launch's request came too late: {}", posted.error());
        }
    };
    auto claim = claim_single_instance(options_, own_request_, std::move(deliver));
    if (!claim) {
        // A failed claim is not passed on as an error, because that would keep the application
        // from starting.
        log::warn(kLogTarget, "Starting without the single-instance check: {}", claim.error());
        return shell::PluginStart{};
    }
    if (claim->outcome == ClaimOutcome::Primary) {
        server_ = std::move(claim->server);
        return shell::PluginStart{};
    }
    return shell::PluginStart{.end_process = second_launch_status(claim->outcome)};
}

}  // namespace wim_dax::single_instance
