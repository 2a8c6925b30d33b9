/*
 * Keeps one failure sentence per model id behind a mutex. A later failure replaces the earlier
 * one, and of() returns a copy made under the lock, so no caller holds a reference into the map.
 */
#include "stt/load_failures.h"

namespace wim_dax::stt {

void LoadFailures::record(std::string_view model_id, std::string sentence) {
    std::lock_guard lock(mutex_);
    sentences_.insert_or_assign(std::string(model_id), std::move(sentence));
}

void LoadFailures::clear(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    // An id with no recorded failure is left as it is.
    if (const auto found = sentences_.find(model_id); found != sentences_.end()) {
        sentences_.erase(found);
    }
}

std::optional<std::string> LoadFailures::of(std::string_view model_id) const {
    std::lock_guard lock(mutex_);
    const auto found = sentences_.find(model_id);
    if (found == sentences_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace wim_dax::stt
