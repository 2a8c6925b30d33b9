/*
 * Holds releases that could not reach the main thread, in one mutex-guarded list for the whole
 * process, until they are run there.
 */
#include "platform/shell/main_thread_release.h"

#include <mutex>
#include <vector>

namespace wim_dax::shell {
namespace {

std::mutex& left_behind_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::function<void()>>& left_behind() {
    static auto* releases = new std::vector<std::function<void()>>();  // outlives every host
    return *releases;
}

}  // namespace

void leave_behind(std::function<void()> release) {
    std::lock_guard lock(left_behind_mutex());
    left_behind().push_back(std::move(release));
}

void release_left_behind() {
    std::vector<std::function<void()>> releases;
    {
        // Taken out first and run unlocked, since a release may itself call leave_behind, which
        // locks the same mutex.
        std::lock_guard lock(left_behind_mutex());
        releases.swap(left_behind());
    }
    for (const auto& release : releases) {
        release();
    }
}

}  // namespace wim_dax::shell
