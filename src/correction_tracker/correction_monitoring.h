#pragma once

// The start of a field watch after a paste: records the inserted span, classifies the
// destination, makes sure the key listener runs, and runs the field monitor in place of the
// previous dictation's one.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "correction_tracker/field_monitor.h"

namespace wim_dax::correction_tracker {

// The latest span and the running monitor's clock, whose cancel ends that monitor.
struct InsertedSpanTracker {
    std::mutex span_mutex;
    std::optional<InsertedSpan> latest_span;
    std::mutex monitor_mutex;
    std::shared_ptr<CancellableClock> running_monitor;
};

// What a start needs; a missing state object skips the watch.
struct MonitoringContext {
    std::shared_ptr<InsertedSpanTracker> spans;
    std::shared_ptr<const CorrectionStore> store;
    std::shared_ptr<RecentInputTracker> recent_input;
    std::shared_ptr<accessibility::Accessibility> accessibility;
    std::shared_ptr<DestinationApps> apps;
    std::shared_ptr<platform::EventSink> events;
    std::shared_ptr<CorrectionNotice> notice;
};

// Ends the running watch at its next wait, as at shutdown.
void stop_correction_monitoring(InsertedSpanTracker& spans);

// Blocks for the whole watch: run it on a thread of the blocking pool.
void start_correction_monitoring(const MonitoringContext& context, std::string text,
                                 std::optional<std::string> bundle_id,
                                 std::optional<std::string> app_name);

}  // namespace wim_dax::correction_tracker
