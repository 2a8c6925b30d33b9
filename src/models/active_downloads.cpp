/*
 * Keeps the register of running downloads: an id is inserted with a new cancel flag, the flag can
 * be fetched until the id is removed, and each call holds the one mutex.
 */
#include "models/active_downloads.h"

namespace wim_dax::models {

std::optional<CancelFlag> ActiveDownloads::insert(std::string_view id) {
    std::lock_guard lock(mutex_);
    // Check and insert share one lock, so two callers cannot both start the same id.
    if (running_.contains(id)) {
        return std::nullopt;
    }
    auto flag = make_cancel_flag();
    running_.emplace(std::string(id), flag);
    return flag;
}

void ActiveDownloads::remove(std::string_view id) {
    std::lock_guard lock(mutex_);
    if (const auto found = running_.find(id); found != running_.end()) {
        running_.erase(found);
    }
}

bool ActiveDownloads::contains(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return running_.contains(id);
}

std::optional<CancelFlag> ActiveDownloads::flag(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto found = running_.find(id);
    if (found == running_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> ActiveDownloads::ids() const {
    std::lock_guard lock(mutex_);
    // A copied snapshot, which may be out of date once the lock is released.
    std::vector<std::string> ids;
    for (const auto& [id, flag] : running_) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace wim_dax::models
