#pragma once

// The watch folders' shared state and the supervisor thread "watch-folders": it keeps one
// debounced recursive watcher over the enabled folders, rebuilds it after every reload request,
// reports folders that disappear once, and queues the media files that change in them, those
// that arrived while the watcher was being rebuilt included.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_transcription/processing_slots.h"
#include "file_transcription/watch_folder_host.h"
#include "file_transcription/watch_folder_job.h"
#include "platform/threads/thread.h"
#include "settings/settings_records.h"

namespace wim_dax::file_transcription {

enum class WatchFolderStage { Started, Completed, Failed, Missing };

struct WatchFolderProgress {
    std::string folder_id;
    std::string source_path;
    WatchFolderStage stage = WatchFolderStage::Started;
    std::optional<std::string> message;
};

class WatchFolderManager : public std::enable_shared_from_this<WatchFolderManager> {
public:
    explicit WatchFolderManager(std::shared_ptr<WatchFolderHost> host);
    ~WatchFolderManager();

    // The supervisor loads the folders again within about 500 ms.
    void request_reload();
    // Stops and joins the supervisor (detaches when called on it); closes the permits, so that
    // waiting jobs end. A second call does nothing more.
    void shutdown();

    // Starts a job for a media file that is not pending already; true when it did.
    bool queue_file(const settings::WatchFolderConfig& config, const std::filesystem::path& path);
    std::size_t queue_files(const settings::WatchFolderConfig& config,
                            const std::vector<std::filesystem::path>& paths);
    // The media files of the folder that changed since `since`, while no watch was in place:
    // queued, except those that a job of this run already handled as they are now.
    std::size_t queue_unwatched_arrivals(const settings::WatchFolderConfig& config,
                                         std::chrono::system_clock::time_point since);
    // A job ended for the file as it is now.
    void remember_handled(const std::filesystem::path& path);

    WatchFolderHost& host() { return *host_; }
    ProcessingSlots& processing_slots() { return slots_; }
    void finish_pending(const std::filesystem::path& path);
    std::uint64_t config_generation() const { return config_generation_.load(); }

    // Once per disappearance: a warn line and a "missing" event.
    void report_missing_watch_folder(const settings::WatchFolderConfig& config);
    // Once per refusal of a folder that may not be watched: a warn line and a "failed" event
    // with the refusal's sentence.
    void report_refused_watch_folder(const settings::WatchFolderConfig& config,
                                     const std::string& refusal);
    void emit_watch_folder_progress(const WatchFolderProgress& progress);
    // The folder is watched again: a later disappearance or refusal is reported again.
    void seen_again(const std::string& folder_id);

private:
    friend std::shared_ptr<WatchFolderManager> start_watch_folders_supervisor(
        std::shared_ptr<WatchFolderHost> host);
    friend void run_watch_folders_supervisor(const std::shared_ptr<WatchFolderManager>& manager);
    friend class WatchPass;

    std::shared_ptr<WatchFolderHost> host_;
    std::atomic<bool> stop_requested_{false};
    std::mutex pending_mutex_;
    std::set<std::filesystem::path> pending_paths_;
    std::mutex handled_mutex_;
    std::map<std::filesystem::path, MediaFileState> handled_;
    ProcessingSlots slots_{2};
    // Whether the last report of a folder, by id, told of this fault; true when it did not.
    bool first_report(const settings::WatchFolderConfig& config, const std::string& what);

    std::mutex report_mutex_;
    std::map<std::string, std::string> reported_;  // the last fault reported, by folder id
    std::atomic<std::uint64_t> config_generation_{0};
    std::mutex supervisor_mutex_;
    std::optional<threads::Thread> supervisor_;
    std::atomic<bool> supervisor_failed_{false};
    std::string supervisor_failure_;
};

// Creates the manager and starts its supervisor; a thread that cannot start is logged, and the
// manager then only runs the jobs that commands queue.
std::shared_ptr<WatchFolderManager> start_watch_folders_supervisor(
    std::shared_ptr<WatchFolderHost> host);

void run_watch_folders_supervisor(const std::shared_ptr<WatchFolderManager>& manager);

// The first folder of the settings with this id, or "watch folder {id} not found".
std::expected<settings::WatchFolderConfig, std::string> find_watch_folder(WatchFolderHost& host,
                                                                          std::string_view id);

}  // namespace wim_dax::file_transcription
