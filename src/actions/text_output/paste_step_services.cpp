/*
 * Saves dictations to the history and looks after those it refuses. spawn_history_save runs
 * run_history_save as a background task, which hands a failed request to HistorySaveRetry::hold.
 * The retry's thread takes requests from the front of a queue, with growing pauses while saves
 * fail. stop ends that thread, tries once more on the calling thread and writes the rest to the
 * keep folders. One mutex guards the queue and the three flags, and it is released before an entry
 * is saved or written to a folder.
 */
#include "actions/text_output/paste_step_services.h"

#include <algorithm>

#include "audio_toolkit/unfinished_recording.h"
#include "history/held_dictations.h"
#include "history/local_time.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions::text_output {
namespace {

constexpr std::string_view kLog = "wim_dax::actions";
constexpr std::int64_t kSampleRate = 16000;

// Stored: the copy of the recording kept on disk for a crash has done its job.
void note_stored(std::int64_t id, const history::HistorySaveRequest& request) {
    log::info(kLog, "Saved transcription to history (id={})", id);
    if (request.unfinished_recording)
        request.unfinished_recording->remove();
}

}  // namespace

void run_history_save(const history::HistoryManager& manager, platform::EventSink* events,
                      FieldSnapshot* snapshots, history::HistorySaveRequest request,
                      HistorySaveRetry* retry) {
    const auto pasted = request.pasted_text;
    const auto target = request.target_bundle_id;
    // The length follows from the sample count: 40000 samples * 1000 / 16000 = 2500 ms, with any
    // fraction dropped. Without samples, duration_ms stays as the caller set it.
    if (request.samples && !request.samples->empty()) {
        request.duration_ms =
            static_cast<std::int64_t>(request.samples->size()) * 1000 / kSampleRate;
    }
    auto saved = manager.save_entry(request);
    if (!saved) {
        log::error(kLog, "Failed to save transcription to history: {}", saved.error());
        if (events != nullptr)
            (void)events->emit("history-save-failed", saved.error());
        // The held request already carries the duration worked out above, so save_held can store
        // it as it is.
        if (retry != nullptr)
            retry->hold(std::move(request), saved.error());
        return;
    }
    // This comes before the check for pasted text, so an entry whose text was not delivered gives
    // up its unfinished recording too.
    note_stored(*saved, request);
    // Only delivered text gets a snapshot of the field it went into, to compare edits against.
    if (!pasted)
        return;
    // The mark is set before the snapshot starts. A failed mark is only logged, since the entry
    // itself is stored, and the snapshot is started all the same.
    if (auto marked = manager.mark_field_snapshot_pending(*saved); !marked)
        log::warn(kLog, "Failed to mark field snapshot pending: {}", marked.error());
    if (snapshots != nullptr)
        snapshots->start_field_snapshot(*saved, target);
}

HistorySaveRetry::HistorySaveRetry(std::shared_ptr<const history::HistoryManager> manager,
                                   std::shared_ptr<HistorySaveNotice> notice,
                                   HistorySaveRetryOptions options)
    : manager_(std::move(manager)), notice_(std::move(notice)), options_(options) {
    // Started in the body, when all members are built, because run() uses them at once. If no
    // thread can be had, hold() still queues entries and stop() still tries them once and keeps
    // the rest.
    auto thread = threads::spawn({.name = "history-save-retry"}, [this] { run(); });
    if (!thread) {
        log::error(kLog, "Failed saves will not be tried again: {}", thread.error());
        return;
    }
    thread_ = std::move(*thread);
}

HistorySaveRetry::~HistorySaveRetry() {
    stop();
}

void HistorySaveRetry::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        // Set under the mutex, so the thread cannot check the flag, miss the change and then sleep
        // through the notification.
        stopping_ = true;
    }
    changed_.notify_all();
    // The join comes before the last save, so two threads never take from the queue together. A
    // save already under way is finished first, as save_held looks at the stop only between
    // entries.
    if (thread_ && thread_->joinable())
        thread_->join();
    // The disk may have room again since the last try, which may be half a minute ago.
    (void)save_held(false);
    keep_held();
}

void HistorySaveRetry::hold(history::HistorySaveRequest request, const std::string& error) {
    if (!request.timestamp)
        request.timestamp = history::now_seconds();
    {
        std::unique_lock lock(mutex_);
        // After the stop no thread empties the queue, so the entry goes straight to a keep folder.
        // The lock is given up first because keep() writes a file.
        if (stopped_) {
            lock.unlock();
            if (!keep(request))
                log::error(kLog, "1 dictation(s) could not be saved to history before quitting");
            return;
        }
        // With the default capacity of 64, the 65th entry pushes out the one at the front, which
        // has waited longest.
        if (held_.size() >= options_.capacity) {
            log::error(kLog, "Dropped the oldest of {} dictations waiting to be saved to history",
                       held_.size());
            held_.pop_front();
        }
        held_.push_back(std::move(request));
    }
    changed_.notify_all();
    // Called without the mutex, so a notice that asks waiting() does not deadlock.
    if (notice_)
        notice_->history_save_failed(error);
}

// save_held takes an entry off the queue while saving it, and saving_ stands for that entry. Both
// change under one lock, so the count does not dip in between.
std::size_t HistorySaveRetry::waiting() const {
    std::lock_guard lock(mutex_);
    return held_.size() + (saving_ ? 1 : 0);
}

void HistorySaveRetry::run() {
    auto pause = options_.first_pause;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !held_.empty(); });
        // True only at the stop: a newly held entry wakes the wait but does not cut the pause
        // short. By default the pauses run 1, 2, 4, 8 and 16 s, then 30 s, since 32 is over the
        // limit. A round without a failure goes back to 1 s.
        if (changed_.wait_for(lock, pause, [&] { return stopping_; }))
            return;
        // save_held locks the same mutex, which is not recursive, so it must be free here.
        lock.unlock();
        const bool all_saved = save_held(true);
        lock.lock();
        pause = all_saved ? options_.first_pause : std::min(pause * 2, options_.longest_pause);
    }
}

bool HistorySaveRetry::save_held(bool until_stopped) {
    for (;;) {
        history::HistorySaveRequest request;
        {
            std::lock_guard lock(mutex_);
            // True can also mean that the stop left entries in the queue; run() then sees
            // stopping_ and ends. stop() passes false because the flag is already set by then, and
            // the last try would otherwise save nothing.
            if (held_.empty() || (until_stopped && stopping_))
                return true;
            request = std::move(held_.front());
            held_.pop_front();
            saving_ = true;
        }
        auto saved = manager_->save_entry(request);
        if (saved) {
            note_stored(*saved, request);
            std::lock_guard lock(mutex_);
            saving_ = false;
            continue;
        }
        log::warn(kLog, "A dictation held for the history could not be saved yet: {}",
                  saved.error());
        std::lock_guard lock(mutex_);
        saving_ = false;
        // Back to the front, so the next try starts with the same entry and the order is kept.
        held_.push_front(std::move(request));
        return false;
    }
}

void HistorySaveRetry::keep_held() {
    std::deque<history::HistorySaveRequest> remaining;
    {
        std::lock_guard lock(mutex_);
        // The queue is emptied and stopped_ set under one lock. An entry held before this is in
        // `remaining`, and one held after it is kept by hold() itself, so none falls between.
        remaining.swap(held_);
        stopped_ = true;
    }
    // count_if calls the predicate exactly once for each entry, so the count is also the loop that
    // writes them.
    const auto lost = std::ranges::count_if(remaining, [this](const auto& r) { return !keep(r); });
    if (lost > 0)
        log::error(kLog, "{} dictation(s) could not be saved to history before quitting", lost);
}

bool HistorySaveRetry::keep(const history::HistorySaveRequest& request) {
    if (options_.keep_folders.empty())
        return false;
    auto kept = history::keep_held_dictation(request, options_.keep_folders);
    if (!kept) {
        log::error(kLog, "A dictation that could not be saved to history could not be kept: {}",
                   kept.error());
        return false;
    }
    log::warn(kLog,
              "A dictation that could not be saved to history is kept in \"{}\"; the next start "
              "saves it",
              kept->string());
    // The kept file holds its recording: the unfinished copy would become a second entry.
    if (request.unfinished_recording)
        request.unfinished_recording->remove();
    return true;
}

void ManagerHistorySave::spawn_history_save(history::HistorySaveRequest request) {
    // The task captures shared pointers and not `this`, so it may outlive this object. It is
    // mutable because it moves the request out, and so is good for one run. SpawnTask takes a
    // std::function, so each capture must stay copyable.
    auto task = [manager = manager_, events = events_, snapshots = snapshots_, retry = retry_,
                 request = std::move(request)]() mutable {
        run_history_save(*manager, events.get(), snapshots.get(), std::move(request), retry.get());
    };
    if (spawn_) {
        spawn_(std::move(task));
        return;
    }
    // With no spawner given: detached, since the task holds the manager, events, snapshots
    // and retry by shared pointer.
    auto spawned = threads::spawn_detached({}, std::move(task));
    if (!spawned)
        log::error(kLog, "Failed to save transcription to history: {}", spawned.error());
}

}  // namespace wim_dax::actions::text_output
