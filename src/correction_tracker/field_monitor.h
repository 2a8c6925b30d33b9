#pragma once

// Watches the field that received a dictation, decides which text is the user's final version,
// and learns the user's fixes of recognition errors from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "correction_tracker/app_classifier.h"
#include "correction_tracker/correction_store.h"
#include "correction_tracker/focused_field_reader.h"
#include "correction_tracker/recent_input_tracker.h"
#include "correction_tracker/watch_clock.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::correction_tracker {

struct InsertedSpan {
    std::string id;
    std::string text;
    std::optional<std::string> bundle_id;
    std::optional<std::string> app_name;
};

// The recording overlay's notice of a learned correction.
class CorrectionNotice {
public:
    virtual ~CorrectionNotice() = default;
    // Hands the notice to the main thread and returns.
    virtual void show_correction_overlay(const std::string& original, const std::string& corrected,
                                         double confidence, std::uint64_t additional_count) = 0;
};

struct FieldMonitorInputs {
    std::shared_ptr<const CorrectionStore> store;
    std::shared_ptr<const RecentInputs> recent_input;
    std::shared_ptr<FocusedFieldReader> reader;
    InsertedSpan span;
    AppBehavior behavior = AppBehavior::Unknown;
    std::shared_ptr<platform::EventSink> events;
    std::shared_ptr<CorrectionNotice> notice;
    std::shared_ptr<WatchClock> clock;
};

struct MonitorObservations {
    std::optional<std::string> last_text;
    std::optional<std::string> last_trimmed;
    std::optional<std::size_t> last_trimmed_len;
    std::uint32_t reads = 0;
    std::uint32_t changed_reads = 0;
    std::uint32_t stable_reads = 0;
    bool shrank = false;
    bool stop_requested = false;
};

// Runs until the window ends, the field is submitted or left, or the clock is cancelled.
void monitor_field(const FieldMonitorInputs& inputs);

void emit_learning_status(platform::EventSink& events, std::string_view status,
                          const std::optional<std::string>& app_name,
                          std::uint64_t corrections_added);

}  // namespace wim_dax::correction_tracker
