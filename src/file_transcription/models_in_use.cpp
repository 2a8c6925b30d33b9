/*
 * Keeps one process-wide map from model id to the number of guards holding it, with a mutex around
 * every access. A guard counts its ids up when built and down when released, destroyed or assigned
 * over. An id has an entry only while its count is above zero, so presence in the map alone means
 * the model is in use.
 */
#include "file_transcription/models_in_use.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/text/trim.h"

namespace wim_dax::file_transcription {
namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, unsigned, std::less<>> counts;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

bool is_model_in_use(std::string_view model_id) {
    return models_in_use_count(model_id) > 0;
}

unsigned models_in_use_count(std::string_view model_id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.counts.find(model_id);
    return found == r.counts.end() ? 0 : found->second;
}

bool run_while_model_unused(std::string_view model_id, const std::function<void()>& work) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.counts.contains(model_id)) {
        return false;
    }
    // The mutex is not recursive, so `work` must not query the counts or create or release a
    // non-empty guard on this thread.
    work();
    return true;
}

ModelsInUseGuard::ModelsInUseGuard(std::vector<std::string> ids) {
    for (const auto& id : ids) {
        const auto trimmed = text::trim_ascii(id);
        if (!trimmed.empty()) {
            ids_.emplace_back(trimmed);
        }
    }
    if (ids_.empty()) {
        return;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // An id listed twice is counted twice, and release counts it down twice.
    for (const auto& id : ids_) {
        ++r.counts[id];
    }
}

ModelsInUseGuard::~ModelsInUseGuard() {
    release();
}

ModelsInUseGuard::ModelsInUseGuard(ModelsInUseGuard&& other) noexcept
    : ids_(std::exchange(other.ids_, {})) {}

ModelsInUseGuard& ModelsInUseGuard::operator=(ModelsInUseGuard&& other) noexcept {
    if (this != &other) {
        release();
        // Emptying the source leaves its destructor nothing to count down.
        ids_ = std::exchange(other.ids_, {});
    }
    return *this;
}

void ModelsInUseGuard::release() {
    if (ids_.empty()) {
        return;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& id : ids_) {
        const auto found = r.counts.find(id);
        if (found == r.counts.end()) {
            continue;
        }
        // Dropping the entry at the last use keeps run_while_model_unused's presence test right.
        if (found->second <= 1) {
            r.counts.erase(found);
        } else {
            --found->second;
        }
    }
    ids_.clear();
}

}  // namespace wim_dax::file_transcription
