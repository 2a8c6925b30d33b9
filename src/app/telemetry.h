#pragma once

// Launch telemetry: while the user allows usage analytics, three milestones are reported to the
// launch-metrics endpoint, each as one small request from a short-lived thread of its own. Only
// the milestone's name is sent; nothing identifies the user, the device or the installation.

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace wim_dax::app {

// Mirrors the `enable_usage_analytics` setting.
extern std::atomic<bool> usage_analytics_enabled;
// Set by the first successful dictation of the process that claimed the report.
extern std::atomic<bool> first_dictation_reported;

inline constexpr auto kLaunchMetricTimeout = std::chrono::seconds(5);

// The endpoint's base address: WIM_DAX_LAUNCH_METRICS_URL when set, else the one this build
// was made with (none: reports are off). Reports go to its path `/app-event`.
std::string launch_metrics_endpoint();

// Starts the report of "app_launch" or "analytics_enabled" on its own thread; any other name is
// refused with a warning.
void start_usage_metrics_worker(std::string_view name);

// After a dictation was pasted: reports "first_dictation_success" once per process, when
// analytics are allowed.
void report_first_dictation_success();

// The report itself, on the calling thread: one POST, at most five seconds, every failure
// silent. Nothing is sent while analytics are not allowed.
void send_launch_metric(std::string_view name);

}  // namespace wim_dax::app
