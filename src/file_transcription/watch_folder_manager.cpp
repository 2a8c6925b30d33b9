/*
 * Watches the enabled folders and queues a job for each media file that arrives. A supervisor
 * thread loads the settings, builds a WatchPass over the usable folders and polls until the
 * configuration generation changes, a stop is requested or a folder vanishes; after a change it
 * loads again. Files reach queue_file from the watcher's batches and from a scan for arrivals
 * while no watch was in place. The pending set stops a path from being queued while its job is
 * open, and the handled map stops a scan from repeating finished files. queue_file needs the
 * manager to be held by a shared_ptr.
 */
#include "file_transcription/watch_folder_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "file_transcription/media_paths.h"
#include "file_transcription/watch_folder_job.h"
#include "file_transcription/watch_folder_trust.h"
#include "file_transcription/watched_recording.h"
#include "platform/file_watch/recursive_watcher.h"
#include "platform/log/log.h"
#include "settings/app_settings.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using settings::WatchFolderConfig;

constexpr std::string_view kLogTarget = "watch_folders";
constexpr auto kPoll = std::chrono::milliseconds(500);
constexpr auto kDebounce = std::chrono::milliseconds(750);
// File times come from a coarser clock than the one they are compared with.
constexpr auto kFileTimeSlack = std::chrono::seconds(1);

using SystemTime = std::chrono::system_clock::time_point;

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && !ec;
}

SystemTime as_time_point(const timespec& at) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)));
}

// Written or moved in (a rename changes the status time) since `since`.
bool changed_since(const fs::path& path, SystemTime since) {
    struct stat info {};
    // A path that cannot be read counts as unchanged, so a scan passes over it.
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    return std::max(as_time_point(info.st_mtim), as_time_point(info.st_ctim)) >= since;
}

std::string_view stage_name(WatchFolderStage stage) {
    switch (stage) {
        case WatchFolderStage::Started:
            return "started";
        case WatchFolderStage::Completed:
            return "completed";
        case WatchFolderStage::Failed:
            return "failed";
        case WatchFolderStage::Missing:
            break;
    }
    return "missing";
}

}  // namespace

// One load of the configuration: the folders watched and the watcher over them.
class WatchPass {
public:
    // Routes are keyed by path, so of two entries with the same path the later one gets the
    // events.
    WatchPass(std::shared_ptr<WatchFolderManager> manager, std::vector<WatchFolderConfig> folders)
        : manager_(std::move(manager)), folders_(std::move(folders)) {
        for (const auto& folder : folders_) {
            routes_[folder.path] = folder;
        }
    }

    bool start() {
        // The callback owns copies of the manager pointer and the routes, so it touches no member
        // of the pass.
        auto watcher = file_watch::RecursiveWatcher::create(
            kDebounce, [manager = manager_, routes = routes_](const file_watch::WatchBatch& b) {
                handle_watch_folder_events(*manager, routes, b);
            });
        if (!watcher) {
            log::warn(kLogTarget, "watch-folders: failed to start debouncer: {}", watcher.error());
            return false;
        }
        watcher_ = std::move(*watcher);
        for (const auto& folder : folders_) {
            // A folder that cannot be watched is reported and the others go on; only a watcher
            // that cannot be created fails the start.
            if (auto watched = watcher_->watch(folder.path); !watched) {
                log::warn(kLogTarget, "watch-folders: failed to watch '{}': {}", folder.path,
                          watched.error());
                manager_->report_missing_watch_folder(folder);
            }
        }
        // Files that land from here on are seen; the info line above comes before the watches.
        log::debug(kLogTarget, "watch-folders: watches in place");
        return true;
    }

    // Until a reload request, shutdown or a folder that vanished.
    void watch(std::uint64_t generation) {
        auto& m = *manager_;
        // Relaxed order is enough: both values are only signals, and the half-second poll picks
        // them up.
        while (!m.stop_requested_.load(std::memory_order_relaxed) &&
               m.config_generation() == generation) {
            for (const auto& folder : folders_) {
                if (!is_folder(folder.path)) {
                    m.report_missing_watch_folder(folder);
                    // The supervisor skips a generation it has already loaded, so without this
                    // bump it would idle instead of building a new pass from the folders that are
                    // left.
                    m.request_reload();
                    return;
                }
            }
            std::this_thread::sleep_for(kPoll);
        }
    }

    void queue_unwatched_arrivals(SystemTime since) {
        for (const auto& folder : folders_) {
            if (const auto queued = manager_->queue_unwatched_arrivals(folder, since)) {
                log::info(kLogTarget,
                          "watch-folders: {} file(s) arrived in '{}' while no watch was in place",
                          queued, folder.path);
            }
        }
    }

    static void handle_watch_folder_events(WatchFolderManager& manager,
                                           const std::map<std::string, WatchFolderConfig>& routes,
                                           const file_watch::WatchBatch& batch) {
        for (const auto& error : batch.errors) {
            log::warn(kLogTarget, "watch-folders: debouncer error: {}", error);
        }
        for (const auto& path : batch.paths) {
            // The first route in path order wins: with both /a and /a/b watched, a file in /a/b is
            // queued with the settings of /a.
            const auto route = std::ranges::find_if(
                routes, [&](const auto& entry) { return lies_within(path, entry.first); });
            if (route == routes.end()) {
                continue;
            }
            if (!is_folder(route->first)) {
                manager.report_missing_watch_folder(route->second);
                manager.request_reload();
                continue;
            }
            manager.queue_file(route->second, path);
        }
    }

private:
    std::shared_ptr<WatchFolderManager> manager_;
    std::vector<WatchFolderConfig> folders_;
    std::map<std::string, WatchFolderConfig> routes_;
    std::unique_ptr<file_watch::RecursiveWatcher> watcher_;
};

WatchFolderManager::WatchFolderManager(std::shared_ptr<WatchFolderHost> host)
    : host_(std::move(host)) {}

WatchFolderManager::~WatchFolderManager() {
    shutdown();
}

// The supervisor compares this number with the one it last loaded, so several requests made before
// it looks cost one reload.
void WatchFolderManager::request_reload() {
    config_generation_.fetch_add(1, std::memory_order_relaxed);
}

void WatchFolderManager::shutdown() {
    stop_requested_.store(true, std::memory_order_relaxed);
    request_reload();
    slots_.close();
    std::optional<threads::Thread> thread;
    {
        std::lock_guard lock(supervisor_mutex_);
        // Taken out under the lock and joined outside it; a second call, such as the destructor's
        // after an explicit shutdown, finds nothing and returns.
        thread = std::exchange(supervisor_, std::nullopt);
    }
    if (!thread) {
        return;
    }
    // The supervisor holds a shared_ptr to the manager, so the last one may go on that very thread
    // and run the destructor there; a thread cannot join itself.
    if (threads::current_thread_name() == "watch-folders") {
        thread->detach();
        return;
    }
    thread->join();
    // Read only after the join, which makes the supervisor's writes visible without a lock.
    if (supervisor_failed_) {
        log::warn(kLogTarget, "watch-folders: supervisor thread panicked during shutdown: {}",
                  supervisor_failure_);
        return;
    }
    log::debug(kLogTarget, "watch-folders: supervisor joined during shutdown");
}

// True only when a job was handed to the pool. The checks on the path come before the pending set
// is touched, so a refused path leaves no entry behind.
bool WatchFolderManager::queue_file(const WatchFolderConfig& config, const fs::path& path) {
    if (!is_supported_media_path(path)) {
        return false;
    }
    if (const auto reason = passed_over_reason(config.path, path)) {
        log::info(kLogTarget, "watch-folders: passed over: {}", *reason);
        return false;
    }
    if (!is_file(path)) {
        return false;
    }
    {
        // Insert and test are one step under the lock, so a file seen by the watcher and a scan at
        // the same time gets one job.
        std::lock_guard lock(pending_mutex_);
        if (!pending_paths_.insert(path).second) {
            return false;
        }
    }
    // The job may outlive the caller: it holds the manager by shared_ptr and has its own copies of
    // config and path.
    auto self = shared_from_this();
    if (!host_->spawn_blocking(
            [self, config, path] { process_watch_folder_job(self, config, path); })) {
        // The pool refused the task, so no job will clear the path; left pending, it could not be
        // queued again.
        finish_pending(path);
        return false;
    }
    return true;
}

std::size_t WatchFolderManager::queue_files(const WatchFolderConfig& config,
                                            const std::vector<fs::path>& paths) {
    std::size_t queued = 0;
    for (const auto& path : paths) {
        queued += queue_file(config, path) ? 1 : 0;
    }
    return queued;
}

std::size_t WatchFolderManager::queue_unwatched_arrivals(const WatchFolderConfig& config,
                                                         SystemTime since) {
    std::size_t queued = 0;
    std::error_code ec;
    auto options = fs::directory_options::skip_permission_denied;
    // Errors come through ec: a failed step ends the scan with what was queued so far. Linked
    // folders are not entered.
    for (fs::recursive_directory_iterator it(config.path, options, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto& path = it->path();
        if (!is_supported_media_path(path) || !changed_since(path, since)) {
            continue;
        }
        {
            std::lock_guard lock(handled_mutex_);
            const auto handled = handled_.find(path);
            const auto state = inspect_media_file(path);
            // A file whose size and time are as they were when its job ended is done; one written
            // again since then differs and is queued anew.
            if (handled != handled_.end() && state && *state == handled->second) {
                continue;
            }
        }
        queued += queue_file(config, path) ? 1 : 0;
    }
    return queued;
}

void WatchFolderManager::remember_handled(const fs::path& path) {
    const auto state = inspect_media_file(path);
    if (!state) {
        return;  // removed after its transcript
    }
    std::lock_guard lock(handled_mutex_);
    handled_[path] = *state;
}

void WatchFolderManager::finish_pending(const fs::path& path) {
    std::lock_guard lock(pending_mutex_);
    pending_paths_.erase(path);
}

bool WatchFolderManager::first_report(const WatchFolderConfig& config, const std::string& what) {
    std::lock_guard lock(report_mutex_);
    auto& reported = reported_[config.id];
    // exchange stores the new text and returns the old one, so "missing" twice running reports
    // once, and a refusal after it reports again.
    return std::exchange(reported, what) != what;
}

void WatchFolderManager::report_missing_watch_folder(const WatchFolderConfig& config) {
    if (!first_report(config, "missing")) {
        return;
    }
    log::warn(kLogTarget, "watch-folders: watched folder '{}' is missing", config.path);
    emit_watch_folder_progress({.folder_id = config.id,
                                .source_path = config.path,
                                .stage = WatchFolderStage::Missing,
                                .message = "Folder was deleted or is no longer available."});
}

void WatchFolderManager::emit_watch_folder_progress(const WatchFolderProgress& progress) {
    // The message is sent as null when there is none, as for the started stage.
    host_->emit("watch-folder-progress",
                {{"folder_id", progress.folder_id},
                 {"source_path", progress.source_path},
                 {"stage", stage_name(progress.stage)},
                 {"message", progress.message ? nlohmann::json(*progress.message) : nullptr}});
}

void WatchFolderManager::report_refused_watch_folder(const WatchFolderConfig& config,
                                                     const std::string& refusal) {
    if (!first_report(config, refusal)) {
        return;
    }
    log::warn(kLogTarget, "watch-folders: not watching '{}': {}", config.path, refusal);
    emit_watch_folder_progress({.folder_id = config.id,
                                .source_path = config.path,
                                .stage = WatchFolderStage::Failed,
                                .message = refusal});
}

// Forgetting the last report lets a folder that came back be reported again when it is lost once
// more.
void WatchFolderManager::seen_again(const std::string& folder_id) {
    std::lock_guard lock(report_mutex_);
    reported_.erase(folder_id);
}

// One pass: the enabled folders that exist now and may be watched, each missing or refused one
// reported.
std::vector<WatchFolderConfig> folders_to_watch(WatchFolderManager& manager) {
    std::vector<WatchFolderConfig> folders;
    for (const auto& folder : manager.host().get_settings().watch_folders) {
        if (!folder.enabled) {
            continue;
        }
        if (!is_folder(folder.path)) {
            manager.report_missing_watch_folder(folder);
            continue;
        }
        // Asked only of folders that exist, so a missing one is reported as missing and not as
        // refused.
        if (auto trusted = check_watch_folder(folder.path); !trusted) {
            manager.report_refused_watch_folder(folder, trusted.error());
            continue;
        }
        manager.seen_again(folder.id);
        folders.push_back(folder);
    }
    return folders;
}

void run_watch_folders_supervisor(const std::shared_ptr<WatchFolderManager>& manager) {
    // Empty until the first load, so the first generation counts as new whatever its number.
    std::optional<std::uint64_t> loaded;
    // Since when files may have arrived unseen: before the first watch, and between a watcher
    // and the next (the old one's debounced events end with it).
    std::optional<SystemTime> unwatched_since = std::chrono::system_clock::now() - kFileTimeSlack;
    auto& m = *manager;
    while (!m.stop_requested_.load(std::memory_order_relaxed)) {
        // Read before the settings: a reload asked for while they are being loaded makes the
        // numbers differ, and the next check loads again.
        const std::uint64_t generation = m.config_generation();
        if (loaded == generation) {
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        auto folders = folders_to_watch(m);
        loaded = generation;
        // unwatched_since is left alone here, so the first pass that starts later also covers the
        // idle time.
        if (folders.empty()) {
            log::debug(kLogTarget, "watch-folders: no enabled folders; supervisor idle");
            continue;
        }
        log::info(kLogTarget, "watch-folders: starting watcher for {} folder(s)", folders.size());
        WatchPass pass(manager, std::move(folders));
        if (!pass.start()) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            continue;
        }
        if (unwatched_since) {
            // The scan comes after the watches are placed, so a file landing in between is not
            // left to the watcher alone. On the first pass it reaches back to one second before
            // the supervisor began; files unchanged since before that are left alone.
            pass.queue_unwatched_arrivals(*unwatched_since);
            unwatched_since.reset();
        }
        pass.watch(generation);
        // Reaches back 750 ms for events the debouncer still held and 1 s for the coarse file
        // clock: a pass ending at 10.00 s gives 8.25 s.
        unwatched_since = std::chrono::system_clock::now() - kDebounce - kFileTimeSlack;
        log::debug(kLogTarget, "watch-folders: supervisor reloading config");
    }
}

std::shared_ptr<WatchFolderManager> start_watch_folders_supervisor(
    std::shared_ptr<WatchFolderHost> host) {
    auto manager = std::make_shared<WatchFolderManager>(std::move(host));
    auto thread = threads::spawn({.name = "watch-folders"}, [manager] {
        try {
            run_watch_folders_supervisor(manager);
        } catch (const std::exception& error) {
            // An exception leaving the thread could end the process; its text is kept for shutdown
            // to log after the join.
            manager->supervisor_failure_ = error.what();
            manager->supervisor_failed_ = true;
        }
    });
    if (!thread) {
        log::error(kLogTarget,
                   "Failed to spawn watch-folders supervisor thread; folder watching disabled: {}",
                   thread.error());
        // The manager is returned even without its thread: no folder is watched, but queue_file
        // can still be called.
        return manager;
    }
    std::lock_guard lock(manager->supervisor_mutex_);
    manager->supervisor_ = std::move(*thread);
    return manager;
}

// Reads the settings afresh on each call and returns a copy of the first folder with the id,
// enabled or not.
std::expected<WatchFolderConfig, std::string> find_watch_folder(WatchFolderHost& host,
                                                                std::string_view id) {
    for (const auto& folder : host.get_settings().watch_folders) {
        if (folder.id == id) {
            return folder;
        }
    }
    return std::unexpected(fmt::format("watch folder {} not found", id));
}

}  // namespace wim_dax::file_transcription
