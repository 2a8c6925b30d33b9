#include "correction_tracker/correction_monitoring.h"

#include <thread>
#include <utility>

#include "correction_tracker/reader_call.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/text/utf8.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLog = "wim_dax::correction_tracker";
constexpr auto kSettleDelay = 75ms;

bool state_missing(const MonitoringContext& context) {
    const char* missing = !context.spans          ? "InsertedSpanTracker"
                          : !context.store        ? "CorrectionStore"
                          : !context.recent_input ? "RecentInputTracker"
                                                  : nullptr;
    if (missing) {
        log::debug(kLog, "Correction monitoring skipped: {} state is unavailable", missing);
    }
    return missing != nullptr;
}

// Replaces the running monitor by `clock`'s, ending the previous one at its next wait.
void take_monitor_slot(InsertedSpanTracker& spans, std::shared_ptr<CancellableClock> clock) {
    std::lock_guard lock(spans.monitor_mutex);
    if (spans.running_monitor) {
        spans.running_monitor->cancel();
    }
    spans.running_monitor = std::move(clock);
}

}  // namespace

void stop_correction_monitoring(InsertedSpanTracker& spans) {
    take_monitor_slot(spans, nullptr);
}

void start_correction_monitoring(const MonitoringContext& context, std::string text,
                                 std::optional<std::string> bundle_id,
                                 std::optional<std::string> app_name) {
    std::this_thread::sleep_for(kSettleDelay);
    if (state_missing(context)) {
        return;
    }
    InsertedSpan span{.id = random::uuid_v4(),
                      .text = std::move(text),
                      .bundle_id = std::move(bundle_id),
                      .app_name = std::move(app_name)};
    const AppBehavior behavior =
        span.bundle_id ? classify_app(*span.bundle_id) : AppBehavior::Unknown;
    const MonitorTiming timing = monitor_timing(behavior);
    log::info(kLog,
              "Recording inserted span '{}' ({} chars, app: {}, behavior: {}, fast poll: {}ms, "
              "steady poll: {}ms, window: {}s)",
              span.id, text::char_count(span.text), debug_form(span.bundle_id),
              behavior_name(behavior), timing.fast_poll_ms, timing.steady_poll_ms,
              timing.window_secs);
    context.recent_input->start();
    {
        std::lock_guard lock(context.spans->span_mutex);
        context.spans->latest_span = span;
    }
    auto reader = std::make_shared<AccessibilityFieldReader>(context.accessibility, context.apps,
                                                             span.bundle_id);
    auto clock = std::make_shared<CancellableClock>();
    take_monitor_slot(*context.spans, clock);
    monitor_field({.store = context.store,
                   .recent_input = context.recent_input,
                   .reader = std::move(reader),
                   .span = std::move(span),
                   .behavior = behavior,
                   .events = context.events,
                   .notice = context.notice,
                   .clock = std::move(clock)});
}

}  // namespace wim_dax::correction_tracker
