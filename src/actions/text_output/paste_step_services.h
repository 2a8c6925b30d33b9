#pragma once

// What the paste step starts after a delivery, each behind a small interface: the history
// save, the correction tracker's watch of the target field, the spoken read-back, the notice
// of a text left on the clipboard and the first-success launch metric.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_manager.h"
#include "platform/bridge/event_sink.h"
#include "platform/threads/thread.h"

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

// Tells the user, wherever they are working, that an entry could not be stored.
class HistorySaveNotice {
public:
    virtual ~HistorySaveNotice() = default;
    virtual void history_save_failed(const std::string& error) = 0;
};

struct HistorySaveRetryOptions {
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds longest_pause{30000};
    // Entries held at most; a further one pushes out the oldest.
    std::size_t capacity = 64;
    // Where entries still held at the stop are kept for the next start, the first that takes
    // them; none: they are lost.
    std::vector<std::filesystem::path> keep_folders;
};

// Entries whose save failed (a full disk, a locked database), kept in memory and saved again
// on a thread of their own with pauses that double up to the longest, until the history takes
// them or the retry stops. Each keeps the time it was first offered. Their text was delivered
// long before, so no field snapshot follows. Any thread may call it.
class HistorySaveRetry {
public:
    HistorySaveRetry(std::shared_ptr<const history::HistoryManager> manager,
                     std::shared_ptr<HistorySaveNotice> notice = nullptr,
                     HistorySaveRetryOptions options = {});
    ~HistorySaveRetry();
    HistorySaveRetry(const HistorySaveRetry&) = delete;
    HistorySaveRetry& operator=(const HistorySaveRetry&) = delete;

    // Takes an entry whose first save failed with `error`, and tells the notice.
    void hold(history::HistorySaveRequest request, const std::string& error);
    // Held entries, the one being saved included.
    std::size_t waiting() const;
    // Ends the tries and joins their thread; then saves what is held once more and keeps what
    // the history still refuses, as is every entry held from then on. The destructor stops too.
    void stop();

private:
    void run();
    // Saves what is held, in order, until one fails, or until the stop when `until_stopped`;
    // false when one failed.
    bool save_held(bool until_stopped);
    // Writes each entry still held to the first keep folder that takes it.
    void keep_held();
    // Whether `request` was kept; its recording then goes from the unfinished folder.
    bool keep(const history::HistorySaveRequest& request);

    std::shared_ptr<const history::HistoryManager> manager_;
    std::shared_ptr<HistorySaveNotice> notice_;
    HistorySaveRetryOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<history::HistorySaveRequest> held_;
    bool saving_ = false;
    bool stopping_ = false;
    bool stopped_ = false;  // the last save is done: what comes is kept at once
    std::optional<threads::Thread> thread_;
};

// The history save over the history manager as a task of its own: a failure is logged, sent
// to the windows as "history-save-failed" and held for another try; an entry whose text was
// delivered is marked as waiting for its field snapshot, which is then started.
class ManagerHistorySave final : public HistorySave {
public:
    // Without `spawn` the task runs on a detached thread; without `retry` a failed save is lost.
    ManagerHistorySave(std::shared_ptr<const history::HistoryManager> manager,
                       std::shared_ptr<platform::EventSink> events,
                       std::shared_ptr<FieldSnapshot> snapshots = nullptr, SpawnTask spawn = {},
                       std::shared_ptr<HistorySaveRetry> retry = nullptr)
        : manager_(std::move(manager)),
          events_(std::move(events)),
          snapshots_(std::move(snapshots)),
          spawn_(std::move(spawn)),
          retry_(std::move(retry)) {}
    void spawn_history_save(history::HistorySaveRequest request) override;

private:
    std::shared_ptr<const history::HistoryManager> manager_;
    std::shared_ptr<platform::EventSink> events_;
    std::shared_ptr<FieldSnapshot> snapshots_;
    SpawnTask spawn_;
    std::shared_ptr<HistorySaveRetry> retry_;
};

// The task body of one save.
void run_history_save(const history::HistoryManager& manager, platform::EventSink* events,
                      FieldSnapshot* snapshots, history::HistorySaveRequest request,
                      HistorySaveRetry* retry = nullptr);

// Usage analytics as the paste step sees them: whether they are allowed, the process's
// once-only flag for the first successful dictation, and the sender of a metric, which hands
// the report to a thread of its owner and returns at once.
struct LaunchMetrics {
    const std::atomic<bool>* analytics_enabled = nullptr;
    std::atomic<bool>* first_dictation_reported = nullptr;
    std::function<void(std::string_view name)> send;
};

}  // namespace wim_dax::actions::text_output
