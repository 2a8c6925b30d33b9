#include "correction_tracker/field_snapshot.h"

#include <algorithm>
#include <chrono>

#include "correction_tracker/reader_call.h"
#include "platform/log/log.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
using Kind = FieldSnapshotOutcome::Kind;

constexpr std::string_view kTrackerLog = "wim_dax::correction_tracker";
constexpr std::string_view kActionsLog = "wim_dax::actions";
constexpr std::chrono::milliseconds kWindow = 30s;
constexpr std::chrono::milliseconds kPollInterval = 500ms;

FieldSnapshotOutcome failed(std::string message) {
    return FieldSnapshotOutcome{
        .kind = Kind::Failed, .text = std::nullopt, .message = std::move(message)};
}

void record(const FieldSnapshotInputs& in, const FieldSnapshotOutcome& outcome) {
    SnapshotHistory& history = *in.history;
    switch (outcome.kind) {
        case Kind::Captured:
            if (auto saved = history.update_field_snapshot(in.entry_id, *outcome.text); !saved)
                log::warn(kActionsLog, "Failed to save field snapshot: {}", saved.error());
            return;
        case Kind::FocusChanged:
            if (auto saved = history.mark_field_snapshot_skipped(in.entry_id, outcome.text); !saved)
                log::warn(kActionsLog, "Failed to save skipped field snapshot: {}", saved.error());
            return;
        case Kind::Unreadable:
            log::debug(kActionsLog, "Skipping field snapshot for history entry {}: {}", in.entry_id,
                       outcome.message);
            if (auto saved = history.mark_field_snapshot_skipped(in.entry_id, outcome.text); !saved)
                log::warn(kActionsLog, "Failed to save unreadable field snapshot as skipped: {}",
                          saved.error());
            return;
        case Kind::Failed:
            if (auto saved = history.record_field_snapshot_failure(in.entry_id, outcome.message);
                !saved)
                log::warn(kActionsLog, "Failed to save field snapshot failure: {}", saved.error());
            (void)in.events->emit("field-snapshot-failed", outcome.message);
            return;
    }
}

// An emptied field (its value, selection and name all empty) holds nothing to keep.
bool has_text(const std::optional<std::string>& read) {
    return read && !read->empty();
}

FieldSnapshotOutcome unreadable_after_paste() {
    return FieldSnapshotOutcome{
        .kind = Kind::Unreadable,
        .text = std::nullopt,
        .message = "Focused field text was unreadable or unavailable immediately after paste."};
}

}  // namespace

std::optional<FieldSnapshotOutcome> observe_field(FocusedFieldReader& reader, WatchClock& clock) {
    auto first = call_reader([&] { return reader.read_focused_field_text(); });
    if (!first)
        return failed("Field snapshot task failed: " + first.error());
    if (!*first) {
        log::warn(kTrackerLog, "initial field snapshot read error: {}", first->error());
        return failed(first->error());
    }
    if (!**first)
        return unreadable_after_paste();
    // The pasted text reaches the field a moment after the paste keys: a field still empty is
    // watched until it shows text.
    std::optional<std::string> last;
    if (has_text(**first))
        last = std::move(***first);
    std::chrono::milliseconds elapsed{0};
    while (elapsed < kWindow) {
        const auto pause = std::min(kPollInterval, kWindow - elapsed);
        if (!clock.sleep(pause))
            return std::nullopt;
        elapsed += pause;
        auto same = call_reader([&] { return reader.is_same_focused_field(); });
        if (!same)
            return failed("Field focus check task failed: " + same.error());
        if (!*same) {
            log::warn(kTrackerLog, "field focus check error: {}", same->error());
            return failed(same->error());
        }
        if (!**same)
            return FieldSnapshotOutcome{.kind = Kind::FocusChanged, .text = last, .message = {}};
        auto read = call_reader([&] { return reader.read_focused_field_text(); });
        if (!read)
            return failed("Field snapshot polling task failed: " + read.error());
        if (!*read) {
            log::warn(kTrackerLog, "field snapshot polling read error: {}", read->error());
            return failed(read->error());
        }
        if (!**read || (last && !has_text(**read)))
            return FieldSnapshotOutcome{
                .kind = Kind::Unreadable,
                .text = last,
                .message = "Focused field text became unreadable during observation."};
        if (has_text(**read))
            last = std::move(***read);
    }
    if (!last)
        return unreadable_after_paste();
    return FieldSnapshotOutcome{.kind = Kind::Captured, .text = last, .message = {}};
}

void run_field_snapshot_task(const FieldSnapshotInputs& inputs) {
    if (const auto outcome = observe_field(*inputs.reader, *inputs.clock))
        record(inputs, *outcome);
}

}  // namespace wim_dax::correction_tracker
