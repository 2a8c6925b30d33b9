#pragma once

// The watch-folder supervisor's shared state and its thread "watch-folders", which notices
// settings changes through the change counter and re-reads its folder configuration then.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/threads/thread.h"

namespace wim_dax::file_transcription {

class WatchFolderManager {
public:
    ~WatchFolderManager();

    // Raised on every settings change; the supervisor compares it every 500 ms while idle.
    std::atomic<std::uint64_t>& change_counter() { return *changes_; }
    // How often the supervisor has re-read its configuration.
    std::uint64_t configuration_reads() const { return reads_->load(); }

    // Stops and joins the supervisor.
    void shutdown();

private:
    friend std::shared_ptr<WatchFolderManager> start_watch_folders_supervisor(
        std::function<void()> read_configuration);

    struct Stop {
        std::mutex mutex;
        std::condition_variable changed;
        bool requested = false;
    };

    std::shared_ptr<std::atomic<std::uint64_t>> changes_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> reads_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Stop> stop_ = std::make_shared<Stop>();
    std::mutex thread_mutex_;
    std::optional<threads::Thread> supervisor_;
};

// Creates the state and starts the supervisor; a thread that cannot start is logged and leaves
// folder watching off. `read_configuration` runs on the supervisor after each change.
std::shared_ptr<WatchFolderManager> start_watch_folders_supervisor(
    std::function<void()> read_configuration = {});

}  // namespace wim_dax::file_transcription
