/*
 * Counts uses per model id in one map, with a mutex held for each operation, so threads may
 * register, release and ask at the same time. An id without an entry counts as zero.
 */
#include "tts/model_usage.h"

namespace wim_dax::tts {

void ModelUsageRegistry::register_model_usage(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    if (auto found = uses_.find(model_id); found != uses_.end()) {
        ++found->second;
    } else {
        uses_.emplace(std::string(model_id), 1);
    }
}

void ModelUsageRegistry::release_model_usage(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    // With two uses the first release leaves 1 and the second erases the entry.
    if (auto found = uses_.find(model_id); found != uses_.end() && --found->second == 0) {
        uses_.erase(found);
    }
}

std::size_t ModelUsageRegistry::usage_count(std::string_view model_id) const {
    std::lock_guard lock(mutex_);
    const auto found = uses_.find(model_id);
    return found == uses_.end() ? 0 : found->second;
}

}  // namespace wim_dax::tts
