/*
 * Holds a process-wide set of paths in use; the constructor waits until its path is free and the
 * destructor frees it.
 */
#include "models/path_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace wim_dax::models {
namespace {

struct HeldPaths {
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> held;
};

HeldPaths& held_paths() {
    static HeldPaths instance;
    return instance;
}

}  // namespace

PathLock::PathLock(const std::filesystem::path& path)
    : key_(std::filesystem::absolute(path).lexically_normal().string()) {
    HeldPaths& paths = held_paths();
    std::unique_lock lock(paths.mutex);
    // A thread that already holds this path would wait here forever.
    paths.released.wait(lock, [&] { return !paths.held.contains(key_); });
    paths.held.insert(key_);
}

PathLock::~PathLock() {
    HeldPaths& paths = held_paths();
    {
        std::lock_guard lock(paths.mutex);
        paths.held.erase(key_);
    }
    // Wakes all waiters, since they may wait for different paths.
    paths.released.notify_all();
}

}  // namespace wim_dax::models
