/*
 * Reports a milestone as a small JSON POST from a detached thread. The two starting functions
 * filter first, one by name and one by a once-only flag, and both go through start_report to
 * send_launch_metric, which checks the analytics flag itself.
 */
#include "app/telemetry.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/build_settings.h"
#include "app/thread_start.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"

namespace wim_dax::app {
namespace {

constexpr std::string_view kLogTarget = "telemetry";

void start_report(std::string_view name) {
    // Detached: it touches only its copy of the name and the process-wide flags above.
    spawn_detached_or_stop({}, [name = std::string(name)] { send_launch_metric(name); });
}

}  // namespace

std::atomic<bool> usage_analytics_enabled{false};
std::atomic<bool> first_dictation_reported{false};

std::string launch_metrics_endpoint() {
    const char* override_url = std::getenv("WIM_DAX_LAUNCH_METRICS_URL");
    std::string endpoint = override_url != nullptr ? override_url : kLaunchMetricsEndpoint;
    // Leaves one slash once "/app-event" is appended: "base//" becomes "base". A variable that is
    // set but empty still replaces the built-in address, and the empty result turns reports off.
    while (endpoint.ends_with('/')) {
        endpoint.pop_back();
    }
    return endpoint;
}

void start_usage_metrics_worker(std::string_view name) {
    if (name != "app_launch" && name != "analytics_enabled") {
        log::warn(kLogTarget, "Ignored unknown usage metric: {}", name);
        return;
    }
    start_report(name);
}

void report_first_dictation_success() {
    // The order matters: while analytics are off, `||` stops before the exchange, so the single
    // report is not used up. The exchange returns the old value, so of several threads only the
    // one that saw false reports.
    if (!usage_analytics_enabled.load(std::memory_order_acquire) ||
        first_dictation_reported.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    start_report("first_dictation_success");
}

void send_launch_metric(std::string_view name) {
    // Read on the sending thread, so permission withdrawn after the thread was started still
    // counts.
    if (!usage_analytics_enabled.load(std::memory_order_acquire)) {
        return;
    }
    const std::string endpoint = launch_metrics_endpoint();
    if (endpoint.empty()) {
        return;
    }
    const http::Client client({.total_timeout = kLaunchMetricTimeout});
    // The outcome is not looked at: a lost report is of no consequence.
    (void)client.send({.method = "POST",
                       .url = endpoint + "/app-event",
                       .headers = {{.name = "X-Wim-Dax-Metrics", .value = "1"},
                                   {.name = "Content-Type", .value = "application/json"}},
                       .body = nlohmann::json{{"event", name}}.dump()});
}

}  // namespace wim_dax::app
