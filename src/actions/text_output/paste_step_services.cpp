#include "actions/text_output/paste_step_services.h"

#include "platform/logging/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions::text_output {
namespace {

constexpr std::string_view kLog = "wim_dax::actions";
constexpr std::int64_t kSampleRate = 16000;

}  // namespace

void run_history_save(const history::HistoryManager& manager, platform::EventSink* events,
                      FieldSnapshot* snapshots, history::HistorySaveRequest request) {
    const auto pasted = request.pasted_text;
    const auto target = request.target_bundle_id;
    if (request.samples && !request.samples->empty()) {
        request.duration_ms =
            static_cast<std::int64_t>(request.samples->size()) * 1000 / kSampleRate;
    }
    auto saved = manager.save_entry(request);
    if (!saved) {
        log::error(kLog, "Failed to save transcription to history: {}", saved.error());
        if (events != nullptr)
            (void)events->emit("history-save-failed", saved.error());
        return;
    }
    log::info(kLog, "Saved transcription to history (id={})", *saved);
    // Only delivered text gets a snapshot of the field it went into, to compare edits against.
    if (!pasted)
        return;
    if (auto marked = manager.mark_field_snapshot_pending(*saved); !marked)
        log::warn(kLog, "Failed to mark field snapshot pending: {}", marked.error());
    if (snapshots != nullptr)
        snapshots->start_field_snapshot(*saved, target);
}

void ManagerHistorySave::spawn_history_save(history::HistorySaveRequest request) {
    auto task = [manager = manager_, events = events_, snapshots = snapshots_,
                 request = std::move(request)]() mutable {
        run_history_save(*manager, events.get(), snapshots.get(), std::move(request));
    };
    if (spawn_) {
        spawn_(std::move(task));
        return;
    }
    auto spawned = threads::spawn_detached({}, std::move(task));
    if (!spawned)
        log::error(kLog, "Failed to save transcription to history: {}", spawned.error());
}

}  // namespace wim_dax::actions::text_output
