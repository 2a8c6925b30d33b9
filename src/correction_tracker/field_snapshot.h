#pragma once

// What the destination field holds at the end of a short watch after a paste, written onto the
// dictation's history entry.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "correction_tracker/focused_field_reader.h"
#include "correction_tracker/watch_clock.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::correction_tracker {

// The snapshot columns of a history entry.
class SnapshotHistory {
public:
    virtual ~SnapshotHistory() = default;
    virtual std::expected<void, std::string> update_field_snapshot(std::int64_t id,
                                                                   const std::string& text) = 0;
    virtual std::expected<void, std::string> mark_field_snapshot_skipped(
        std::int64_t id, const std::optional<std::string>& text) = 0;
    virtual std::expected<void, std::string> record_field_snapshot_failure(
        std::int64_t id, const std::string& message) = 0;
};

struct FieldSnapshotOutcome {
    enum class Kind { Captured, FocusChanged, Unreadable, Failed };
    Kind kind = Kind::Captured;
    std::optional<std::string> text;  // the last text read
    std::string message;              // Unreadable: the reason; Failed: the error
};

struct FieldSnapshotInputs {
    std::shared_ptr<SnapshotHistory> history;
    std::shared_ptr<platform::EventSink> events;
    std::shared_ptr<FocusedFieldReader> reader;
    std::shared_ptr<WatchClock> clock;
    std::int64_t entry_id = 0;
};

// Blocks for up to the 30-second watch: run it on a thread of the blocking pool. A cancelled
// clock ends the watch without writing: the entry stays pending.
void run_field_snapshot_task(const FieldSnapshotInputs& inputs);

// None when the clock was cancelled.
std::optional<FieldSnapshotOutcome> observe_field(FocusedFieldReader& reader, WatchClock& clock);

}  // namespace wim_dax::correction_tracker
