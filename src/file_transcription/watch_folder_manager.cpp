#include "file_transcription/watch_folder_manager.h"

#include <chrono>
#include <string>

#include "platform/logging/log.h"

namespace wim_dax::file_transcription {
namespace {

constexpr std::string_view kLogTarget = "watch_folders";
constexpr auto kIdlePoll = std::chrono::milliseconds(500);

}  // namespace

WatchFolderManager::~WatchFolderManager() {
    shutdown();
}

void WatchFolderManager::shutdown() {
    {
        std::lock_guard lock(stop_->mutex);
        stop_->requested = true;
    }
    stop_->changed.notify_all();
    std::lock_guard lock(thread_mutex_);
    if (supervisor_ && supervisor_->joinable()) {
        supervisor_->join();
        supervisor_.reset();
        log::info(kLogTarget, "watch-folders: supervisor joined during shutdown");
    }
}

std::shared_ptr<WatchFolderManager> start_watch_folders_supervisor(
    std::function<void()> read_configuration) {
    auto manager = std::make_shared<WatchFolderManager>();
    auto body = [changes = manager->changes_, reads = manager->reads_, stop = manager->stop_,
                 read = std::move(read_configuration)] {
        std::uint64_t seen = changes->load();
        std::unique_lock lock(stop->mutex);
        while (!stop->changed.wait_for(lock, kIdlePoll, [&] { return stop->requested; })) {
            if (const auto now = changes->load(); now != seen) {
                seen = now;
                lock.unlock();
                if (read)
                    read();
                reads->fetch_add(1);
                lock.lock();
            }
        }
    };
    auto thread = threads::spawn({.name = "watch-folders"}, std::move(body));
    if (!thread) {
        log::error(kLogTarget,
                   "Failed to spawn watch-folders supervisor thread; folder watching disabled: {}",
                   thread.error());
        return manager;
    }
    std::lock_guard lock(manager->thread_mutex_);
    manager->supervisor_ = std::move(*thread);
    return manager;
}

}  // namespace wim_dax::file_transcription
