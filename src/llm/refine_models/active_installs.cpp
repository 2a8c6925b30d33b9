#include "llm/refine_models/active_installs.h"

#include "llm/refine_models/refine_app.h"

namespace wim_dax::llm::refine_models {

std::optional<models::CancelFlag> ActiveRefineInstalls::insert(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    if (installs_.contains(model_id)) {
        return std::nullopt;
    }
    auto flag = models::make_cancel_flag();
    installs_.emplace(std::string(model_id), flag);
    return flag;
}

void ActiveRefineInstalls::remove(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    if (const auto found = installs_.find(model_id); found != installs_.end()) {
        installs_.erase(found);
    }
}

bool ActiveRefineInstalls::contains(std::string_view model_id) const {
    std::lock_guard lock(mutex_);
    return installs_.contains(model_id);
}

std::optional<models::CancelFlag> ActiveRefineInstalls::flag(std::string_view model_id) const {
    std::lock_guard lock(mutex_);
    const auto found = installs_.find(model_id);
    if (found == installs_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> ActiveRefineInstalls::ids() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, flag] : installs_) {
        ids.push_back(id);
    }
    return ids;
}

ActiveRefineInstalls& active_refine_installs() {
    static ActiveRefineInstalls installs;
    return installs;
}

std::vector<std::string> get_active_refine_installs() {
    return active_refine_installs().ids();
}

void cancel_refine_model_install(platform::EventSink& events, std::string_view model_id) {
    const auto flag = active_refine_installs().flag(model_id);
    if (!flag) {
        return;
    }
    // Announced before the flag is raised: the install's own "cancelled" must come last, or the
    // page would be left showing "cancelling".
    emit_event(events, "refine-download-progress",
               {{"model_id", model_id}, {"stage", "cancelling"}});
    (*flag)->store(true, std::memory_order_relaxed);
}

}  // namespace wim_dax::llm::refine_models
