#include "actions/text_output/paste_step_services.h"

#include "platform/logging/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions::text_output {
namespace {

constexpr std::string_view kLog = "wim_dax::actions";
constexpr std::int64_t kSampleRate = 16000;

void save(const history::HistoryManager& manager, platform::EventSink* events,
          history::HistorySaveRequest& request) {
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
    if (!request.pasted_text) {
        return;
    }
    if (auto marked = manager.mark_field_snapshot_pending(*saved); !marked) {
        log::warn(kLog, "Failed to mark field snapshot pending: {}", marked.error());
    }
}

}  // namespace

void ManagerHistorySave::spawn_history_save(history::HistorySaveRequest request) {
    auto spawned = threads::spawn_detached(
        {}, [manager = manager_, events = events_, request = std::move(request)]() mutable {
            save(*manager, events.get(), request);
        });
    if (!spawned)
        log::error(kLog, "Failed to save transcription to history: {}", spawned.error());
}

}  // namespace wim_dax::actions::text_output
