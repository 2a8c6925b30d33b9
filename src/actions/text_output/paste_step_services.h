#pragma once

// What the paste step starts after a delivery, each behind a small interface: the history
// save, the correction tracker's watch of the target field, the spoken read-back, the notice
// of a text left on the clipboard and the first-success launch metric.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "history/history_manager.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::actions::text_output {

// How the text was put in: for the correction tracker.
enum class InsertionKind : std::uint8_t {
    ClipboardKeyStroke = 0,
    DirectTyping = 1,
    ExternalScript = 2
};

struct CorrectionMonitoringRequest {
    std::string inserted_text;
    std::optional<std::string> target_bundle_id;
    std::optional<std::string> target_localized_name;
    InsertionKind insertion_kind = InsertionKind::ClipboardKeyStroke;
    bool operator==(const CorrectionMonitoringRequest&) const = default;
};

class CorrectionMonitor {
public:
    virtual ~CorrectionMonitor() = default;
    // Starts watching the target field and returns at once.
    virtual void start_monitoring(CorrectionMonitoringRequest request) = 0;
};

struct TtsSpeakRequest {
    std::string text;
    std::optional<std::string> locale;
    std::optional<std::string> trigger;
    bool operator==(const TtsSpeakRequest&) const = default;
};

class SpeechReadback {
public:
    virtual ~SpeechReadback() = default;
    // Speaks on the shortcut playback thread and returns at once.
    virtual void spawn_tts_shortcut_playback(TtsSpeakRequest request) = 0;
};

class HistorySave {
public:
    virtual ~HistorySave() = default;
    // Stores the entry in the background and returns at once.
    virtual void spawn_history_save(history::HistorySaveRequest request) = 0;
};

// The correction tracker's snapshot of the field a delivered text went into.
class FieldSnapshot {
public:
    virtual ~FieldSnapshot() = default;
    // Observes the field and stores what it holds on the entry; returns at once.
    virtual void start_field_snapshot(std::int64_t entry_id,
                                      std::optional<std::string> target_bundle_id) = 0;
};

// Shows the user, for a while, what became of a delivery that needs their hand.
class DeliveryNotice {
public:
    virtual ~DeliveryNotice() = default;
    // Any thread; returns at once.
    virtual void show_delivery_notice(const std::string& text) = 0;
};

// Starts a task on the shared runtime.
using SpawnTask = std::function<void(std::function<void()>)>;

// The history save over the history manager as a task of its own: a failure is logged and sent
// to the windows as "history-save-failed"; an entry whose text was delivered is marked as
// waiting for its field snapshot, which is then started.
class ManagerHistorySave final : public HistorySave {
public:
    // Without `spawn` the task runs on a detached thread.
    ManagerHistorySave(std::shared_ptr<const history::HistoryManager> manager,
                       std::shared_ptr<platform::EventSink> events,
                       std::shared_ptr<FieldSnapshot> snapshots = nullptr, SpawnTask spawn = {})
        : manager_(std::move(manager)),
          events_(std::move(events)),
          snapshots_(std::move(snapshots)),
          spawn_(std::move(spawn)) {}
    void spawn_history_save(history::HistorySaveRequest request) override;

private:
    std::shared_ptr<const history::HistoryManager> manager_;
    std::shared_ptr<platform::EventSink> events_;
    std::shared_ptr<FieldSnapshot> snapshots_;
    SpawnTask spawn_;
};

// The task body of one save.
void run_history_save(const history::HistoryManager& manager, platform::EventSink* events,
                      FieldSnapshot* snapshots, history::HistorySaveRequest request);

// Usage analytics as the paste step sees them: whether they are allowed, the process's
// once-only flag for the first successful dictation, and the blocking sender of a metric.
struct LaunchMetrics {
    const std::atomic<bool>* analytics_enabled = nullptr;
    std::atomic<bool>* first_dictation_reported = nullptr;
    std::function<void(std::string_view name)> send;
};

}  // namespace wim_dax::actions::text_output
